/*
 * Runs the programs' units as a sequence that counts how many have started. Shutdown after a
 * failed start, an explicit Stop or destruction therefore undoes exactly those units, in reverse.
 * ProgramUnits builds the list and copies option values into the start lambdas, so those values
 * outlive the options object.
 */
#include "effects/ProgramStartup.h"

#include <utility>

#include "effects/EffectProcessor.h"
#include "effects/FrameDesign.h"
#include "effects/ImageCaption.h"
#include "effects/RawConversion.h"
#include "formats/FormatsLibrary.h"
#include "metadata/item/MetadataLibrary.h"
#include "model/ImageModel.h"
#include "model/core/PropEngine.h"
#include "platform/SettingsStore.h"
#include "platform/Translation.h"
#include "raster/RasterLibrary.h"
#include "services/catalog/CatalogSettings.h"

namespace vev {

TUnitSequence::TUnitSequence(std::vector<TProgramUnit> Units) : FUnits(std::move(Units)) {}

TUnitSequence::~TUnitSequence() {
  // Stops whatever is still started. After an earlier Stop the count is zero, and this does
  // nothing.
  Stop();
}

void TUnitSequence::Start() {
  try {
    // FStarted goes up only after a unit's Start returns. A unit that throws is not counted, so it
    // is not stopped.
    for (; FStarted < FUnits.size(); ++FStarted) FUnits[FStarted].Start();
  } catch (...) {
    Stop();
    throw;
  }
}

void TUnitSequence::Stop() noexcept {
  for (; FStarted > 0; --FStarted) {
    const TProgramUnit& Unit = FUnits[FStarted - 1];
    // An empty Stop has nothing to undo, but the count still goes down.
    if (!Unit.Stop) continue;
    try {
      Unit.Stop();
    } catch (...) {
      // A unit that cannot stop cleanly must not keep the others from stopping.
    }
  }
}

std::vector<TProgramUnit> ProgramUnits(const TProgramStartOptions& Options) {
  const std::string SettingsFile =
      Options.SettingsFile.empty() ? SettingsFileName() : Options.SettingsFile;
  // Stopping runs this list backwards. Among units with a Stop, the catalog stops first and the
  // settings store last.
  return {
      {"object model", InitializeObjectModel, nullptr},
      {"settings store", [SettingsFile] { InitializeSettingsStore(SettingsFile); },
       FinalizeSettingsStore},
      {"raster library", InitializeRasterLibrary, FinalizeRasterLibrary},
      {"format classes", RegisterFormats, nullptr},  // the raster library empties the registry
      {"translation", [Folder = Options.LocaleFolder] { InitializeTranslation(Folder); }, nullptr},
      {"start-up environment",
       [Environment = Options.Environment] { InitializeStartupEnvironment(Environment); },
       FinalizeStartupEnvironment},
      {"metadata", InitializeMetadata, FinalizeMetadata},
      {"effects", InitializeEffects, FinalizeEffects},
      {"captions", InstallCaptionTemplateParts, RemoveCaptionTemplateParts},
      {"frames", InstallFrameTemplateParts, RemoveFrameTemplateParts},
      // The converter's place decides the image model's RAW registrations.
      {"RAW converter", InstallRawConversion, RemoveRawConversion},
      {"image model", InitializeImageModel, FinalizeImageModel},
      {"catalog", InitializeCatalog, FinalizeCatalog},
  };
}

TProgramUnits::TProgramUnits(const TProgramStartOptions& Options)
    : FSequence(ProgramUnits(Options)) {
  // If a unit throws, Start has already stopped the started units before the exception leaves this
  // constructor. FSequence's destructor then finds nothing left to stop.
  FSequence.Start();
}

}  // namespace vev
