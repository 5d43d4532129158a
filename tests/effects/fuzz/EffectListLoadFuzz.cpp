// libFuzzer target: loading an effect list model from any bytes, as binary,
// compressed or text form. Every failure must be a vev::Exception and leave
// the list as it was; what loads must hold only known effects and save and
// load again. Anything else (a crash, a sanitizer report, another exception)
// is a finding.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "effects/EffectList.h"
#include "platform/Exception.h"
#include "platform/Warnings.h"

using namespace vev;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const bool Quiet = [] {
    SetWarningHandler([](const std::string&, const std::string&) {});
    return true;
  }();
  (void)Quiet;
  TEffectListModel Model;
  Model.Effects()->AddEffect(efNegative)->SetGUID("{E}");
  const std::vector<uint8_t> Before = Model.ToBinary();
  TMemoryStream Stream(std::vector<uint8_t>(Data, Data + Size));
  try {
    // The first byte of the data itself picks the setting, so seeds of every form apply.
    Model.LoadFromStream(Stream, Size > 0 && Data[0] == 0x78);
    for (int I = 0; I < Model.Effects()->Count(); ++I)
      if (Model.Effects()->Effect(I)->UnknownEffect() ||
          Model.Effects()->Effect(I)->Effect() >= kEffectCount)
        std::abort();
    TEffectListModel Again;
    Again.ReadStoredForm(Model.ToBinary());
  } catch (const Exception&) {
    if (Model.ToBinary() != Before) std::abort();  // a failed load changed the list
  }
  return 0;
}
