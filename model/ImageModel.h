// The image model: galleries of collections of image items, the user's
// options, the web page templates and a few remembered folders, stored as one
// model file. Also the image model's start-up and the search for the JPEG
// preview inside a camera file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/HTMLTemplate.h"
#include "model/IPTCTags.h"
#include "model/ImageCollection.h"
#include "model/ImageGallery.h"
#include "model/ImageModelRoot.h"
#include "model/Options.h"
#include "model/Users.h"
#include "model/core/XOMObject.h"

namespace vev {

class TImageModel : public TXOMModel, public TImageModelRoot {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  // One gallery, "Main Gallery"; notifications off; tag 44; not modified.
  TImageModel();
  ~TImageModel() override;

  // Collections kept directly in the model by older files (moved into the
  // first gallery when such a file is loaded).
  TImageCollections* Collections() const { return FCollections.get(); }
  TImageGalleries* Galleries() const { return FGalleries.get(); }
  THTMLTemplate* HTMLTemplate() const { return FHTMLTemplate.get(); }
  THTMLTemplates* HTMLTemplates() const { return FHTMLTemplates.get(); }
  TOptions* Options() const override { return FOptions.get(); }
  const std::string& LastUsedTemplate() const { return FLastUsedTemplate; }
  void SetLastUsedTemplate(const std::string& V) { FLastUsedTemplate = V; }
  const std::string& LastUsedTargetDir() const { return FLastUsedTargetDir; }
  void SetLastUsedTargetDir(const std::string& V) { FLastUsedTargetDir = V; }
  const std::string& LastUsedFTPDir() const { return FLastUsedFTPDir; }
  void SetLastUsedFTPDir(const std::string& V) { FLastUsedFTPDir = V; }
  // The file the model was last loaded from.
  const std::string& FileName() const { return FFileName; }

  // The inherited load (with its compression retry), then the conversions of
  // older files: model-level collections move into the first gallery, and the
  // templates are brought to the present form. A file that cannot be read
  // raises and leaves the model as it was.
  void LoadFromFile(const std::string& FileName, bool Compressed) override;
  // The inherited save (keeping the previous file until the new one is
  // complete) with the assigning flag set, so that no photo date is looked up.
  void SaveToFile(const std::string& FileName, bool Compressed) override;

  void DefineProps() override;
  void AfterConstruction() override;

 protected:
  void TakeContents(TOMModel& Fresh) override;

 private:
  std::unique_ptr<TImageCollections> FCollections;
  std::unique_ptr<TImageGalleries> FGalleries;
  std::unique_ptr<THTMLTemplate> FHTMLTemplate;
  std::unique_ptr<THTMLTemplates> FHTMLTemplates;
  std::unique_ptr<TOptions> FOptions;
  std::string FLastUsedTemplate, FLastUsedTargetDir, FLastUsedFTPDir;
  std::string FFileName;
};

// Start-up of the image model, once per process: the lock, the built-in user,
// the colour profile paths, the property-to-IPTC mapping and the extension
// lists. Shut-down undoes it.
void InitializeImageModel();

// The image model's own format registrations, each only when no class has the
// extension yet: icons and metafiles (EMF only along with WMF) always; only
// when the camera-RAW converter was found, the Photoshop and Paint Shop Pro
// documents, the STN placeholder, the camera RAW kinds (TRawGraphic) and DNG
// (TTiffGraphic).
void RegisterImageModelGraphics(bool RawConverterFound);
void FinalizeImageModel();

// The built-in user "Admin" (none before start-up).
TlmUser* BuiltInUser();
// The process-wide property-to-IPTC mapping (empty before start-up).
TImageIPTCMappings& ImageIPTCMappings();

// Finds the JPEG preview inside a camera file: candidates start at the bytes
// FF D8 FF and end after FF D9 (or at the end), at most 1 MiB long; the first
// that decodes is assigned to Graphic. Start and End give its place.
bool ReadCrwPreview(TStream& Stream, int64_t& Start, int64_t& End, TDibGraphic& Graphic);

}  // namespace vev
