/*
 * Declares the image model's properties for the property engine and builds its owned parts,
 * converts older model files after the inherited load, and sets the assigning flag around the
 * inherited save. The process-wide state, the built-in user and the property-to-IPTC mapping,
 * lives in one function-local unit that InitializeImageModel fills and FinalizeImageModel empties
 * under the image model lock. Format registration adds the model's extra file kinds only where no
 * class claims the extension yet. ReadCrwPreview reads a whole stream into memory and decodes the
 * first embedded JPEG candidate that works.
 */
#include "model/ImageModel.h"

#include <cstring>
#include <mutex>

#include "formats/IconGraphic.h"
#include "formats/JpegGraphic.h"
#include "formats/MetaFileGraphic.h"
#include "formats/PsdGraphic.h"
#include "formats/PspGraphic.h"
#include "formats/RawGraphic.h"
#include "formats/StnGraphic.h"
#include "formats/TiffGraphic.h"
#include "model/ImageModelGlobals.h"
#include "model/core/PropEngine.h"
#include "raster/GraphicRegistry.h"

namespace vev {

// --- TImageModel ---

const TMetaClass& TImageModel::StaticClass() {
  using T = TImageModel;
  // Built once on first call. The LastUsed properties get setters; the others only expose the
  // owned objects.
  static const TMetaClass Class =
      TClassDecl<T, TXOMModel>("TImageModel")
          .Prop("Collections", &T::Collections)
          .Prop("Galleries", &T::Galleries)
          .Prop("HTMLTemplate", &T::HTMLTemplate)
          .Prop("HTMLTemplates", &T::HTMLTemplates)
          .Prop("Options", &T::Options)
          .Prop("LastUsedTemplate", &T::LastUsedTemplate, &T::SetLastUsedTemplate)
          .Prop("LastUsedTargetDir", &T::LastUsedTargetDir, &T::SetLastUsedTargetDir)
          .Prop("LastUsedFTPDir", &T::LastUsedFTPDir, &T::SetLastUsedFTPDir);
  return Class;
}

TImageModel::TImageModel()
    : FCollections(std::make_unique<TImageCollections>(this, "Colls")),
      FGalleries(std::make_unique<TImageGalleries>(this, "Galls")),
      FHTMLTemplate(std::make_unique<THTMLTemplate>()),
      FHTMLTemplates(std::make_unique<THTMLTemplates>(this, "Templs")),
      FOptions(std::make_unique<TOptions>()) {
  // Notifications stay off while the parts are set up.
  SetNotificationsOn(false);
  SetTag(44);
  FHTMLTemplate->SetGUID("{370BE59A-281B-44CA-B57C-00BCD2B7EFC5}");
  FHTMLTemplate->SetSquareThumbs(true);
  AfterConstruction();
  // Cleared after AfterConstruction, so a new model with its default contents does not count as
  // changed.
  SetModified(false);
}

TImageModel::~TImageModel() {
  // The owned objects go before the model (their classes unregister while it still exists).
  FOptions.reset();
  FHTMLTemplates.reset();
  FHTMLTemplate.reset();
  FGalleries.reset();
  FCollections.reset();
}

void TImageModel::AfterConstruction() {
  FGalleries->AfterConstruction();
}

void TImageModel::DefineProps() {
  // The template list is registered as a list property but hidden.
  if (TOMProp* P = RegisterProp("HTMLTemplates", pdList)) P->Visible = false;
}

void TImageModel::TakeContents(TOMModel& Fresh) {
  TXOMModel::TakeContents(Fresh);
  // The template's GUID is part of its stored form; keep what was read.
  auto& Read = static_cast<TImageModel&>(Fresh);
  FHTMLTemplate->SetGUID(Read.FHTMLTemplate->GUID());
}

void TImageModel::LoadFromFile(const std::string& FileName, bool Compressed) {
  TXOMModel::LoadFromFile(FileName, Compressed);
  FFileName = FileName;
  // Read after the inherited load, so the conversions below do not mark the model as changed; the
  // flag is restored at the end.
  const bool WasModified = Modified();
  if (FCollections->Count() > 0) {
    // Older files kept the collections in the model; they belong to the first gallery.
    if (FGalleries->Count() == 0) FGalleries->AfterConstruction();
    TImageGallery* First = FGalleries->GetGallery(0);
    First->Collections()->TakeAll(*FCollections);
    const std::string& Name = FCollections->GalleryName();
    // An empty name, or one made of a single NUL character, does not replace the gallery's name.
    if (!Name.empty() && Name != std::string(1, '\0')) First->SetGalleryName(Name);
    // Emptied so that the model-level list stays empty from here on.
    FCollections->Clear();
  }
  for (int I = 0; I < FHTMLTemplates->Count(); ++I)
    FHTMLTemplates->GetTemplate(I)->ConvertOlderForm();
  FHTMLTemplate->ConvertOlderForm();
  SetModified(WasModified);
}

void TImageModel::SaveToFile(const std::string& FileName, bool Compressed) {
  TAssigningScope Assigning;
  TXOMModel::SaveToFile(FileName, Compressed);
}

// --- Start-up ---

namespace {

struct TModelUnit {
  std::unique_ptr<TlmUser> User;
  std::unique_ptr<TImageIPTCMappings> Mappings = std::make_unique<TImageIPTCMappings>();
};

TModelUnit& Unit() {
  // Built on first use, so the two accessors below work before start-up, giving null and an empty
  // mapping.
  static TModelUnit U;
  return U;
}

}  // namespace

TlmUser* BuiltInUser() {
  std::lock_guard<std::recursive_mutex> Guard(ImageModelLock());
  return Unit().User.get();
}

TImageIPTCMappings& ImageIPTCMappings() {
  return *Unit().Mappings;
}

// --- The image model's format registrations ---

namespace {

void RegisterIfNew(const char* Extension, const char* Description, const TDibGraphicClass* Class) {
  // Registrations are looked up under "*." plus the extension, for example "*.ICO".
  if (!GetDibGraphicClass(std::string("*.") + Extension))
    RegisterDibGraphic(Extension, Description, Class);
}

}  // namespace

void RegisterImageModelGraphics(bool RawConverterFound) {
  RegisterIfNew("ICO", "Windows icon", DibGraphicClassOf<TIconGraphic>());
  // The EMF extension goes only with the WMF one.
  if (!GetDibGraphicClass("*.WMF")) {
    RegisterDibGraphic("WMF", "Windows meta file", DibGraphicClassOf<TMetaFileGraphic>());
    RegisterIfNew("EMF", "Enhanced meta file", DibGraphicClassOf<TMetaFileGraphic>());
  }
  if (!RawConverterFound) return;
  RegisterIfNew("PSD", "Photoshop file", DibGraphicClassOf<TEnPsdGraphic>());
  RegisterIfNew("PDD", "Photoshop file", DibGraphicClassOf<TEnPsdGraphic>());
  RegisterIfNew("PSP", "PaintshopPro file", DibGraphicClassOf<TEnPspGraphic>());
  RegisterIfNew("PSPIMAGE", "PaintshopPro file", DibGraphicClassOf<TEnPspGraphic>());
  RegisterIfNew("STN", "Fractal File", DibGraphicClassOf<TStnGraphic>());
  for (const TRawExtension& R : RawExtensions())
    RegisterIfNew(R.Extension, R.Description, DibGraphicClassOf<TRawGraphic>());
  RegisterIfNew("DNG", "Digital Negative", DibGraphicClassOf<TTiffGraphic>());
}

void InitializeImageModel() {
  std::lock_guard<std::recursive_mutex> Guard(ImageModelLock());
  TModelUnit& U = Unit();
  // The user is created only once; a repeated start-up keeps the same one.
  if (!U.User) {
    U.User = std::make_unique<TlmUser>();
    U.User->SetGUID("{6C0D41E8-8F0C-489A-8904-2741F1FB70BE}");
    U.User->SetUserName("Admin");
    U.User->SetFullUserName("Administrator");
  }
  RegisterImageModelGraphics(RawConverterAvailable());
  InitializeImageModelGlobals();
  // Cleared first so that a repeated start-up does not add the entries twice. UDF2 maps to two
  // IPTC fields.
  U.Mappings->Clear();
  U.Mappings->AddMapping("ImageName", "ObjectName");
  U.Mappings->AddMapping("ImageDescription", "ImageCaption");
  U.Mappings->AddMapping("UDF1", "Copyright");
  U.Mappings->AddMapping("UDF2", "ByLine");
  U.Mappings->AddMapping("UDF2", "ImageCredit");
}

void FinalizeImageModel() {
  std::lock_guard<std::recursive_mutex> Guard(ImageModelLock());
  Unit().Mappings->Clear();
  Unit().User.reset();
  FinalizeImageModelGlobals();
}

// --- CRW preview ---

namespace {

// Position of Pattern in Data at or after From, or -1.
int64_t FindBytes(const std::vector<uint8_t>& Data, int64_t From, const uint8_t* Pattern,
                  size_t Length) {
  if (From < 0) From = 0;
  // A negative start counts as 0. A start at or past the end, or too few bytes left for the
  // pattern, gives -1.
  if (static_cast<size_t>(From) >= Data.size() || Data.size() - static_cast<size_t>(From) < Length)
    return -1;
  const auto It = std::search(Data.begin() + From, Data.end(), Pattern, Pattern + Length);
  return It == Data.end() ? -1 : It - Data.begin();
}

}  // namespace

bool ReadCrwPreview(TStream& Stream, int64_t& Start, int64_t& End, TDibGraphic& Graphic) {
  std::lock_guard<std::recursive_mutex> Guard(ImageModelLock());
  static constexpr uint8_t kSoi[3] = {0xFF, 0xD8, 0xFF};
  static constexpr uint8_t kEoi[2] = {0xFF, 0xD9};
  const int64_t Size = Stream.Size();
  Start = -1;
  End = 0;
  if (Size <= 0) return false;
  // The whole stream is read into memory before the search.
  std::vector<uint8_t> Data(static_cast<size_t>(Size));
  Stream.SetPosition(0);
  Stream.ReadBuffer(Data.data(), Size);
  // Start begins at -1, so the first search starts at byte 0. After a candidate that fails to
  // decode, the next search begins one byte further on.
  while (Start < Size) {
    const int64_t Found = FindBytes(Data, Start + 1, kSoi, 3);
    if (Found < 0) {
      Start = Size;
      break;
    }
    Start = Found;
    const int64_t Eoi = FindBytes(Data, Start, kEoi, 2);
    // Without an end marker, the candidate runs to the end of the data.
    End = Eoi < 0 ? Size : Eoi + 2;
    // 0x100000 bytes is 1 MiB.
    if (End - Start >= 0 && End - Start <= 0x100000) {
      try {
        TMemoryStream Part(std::vector<uint8_t>(Data.begin() + Start, Data.begin() + End));
        TJpegGraphic Jpeg;
        Jpeg.LoadFromStream(Part);
        Graphic.Assign(&Jpeg);
        return true;
      } catch (const std::exception&) {
        // Not a picture: search again one byte further on.
      }
    } else {
      // The next search starts one byte after the end of the too-long candidate.
      Start = End;  // too long to be a preview: search on after it
    }
  }
  // Reached with Start equal to Size when no candidate decodes; End keeps the last candidate's
  // end, or 0 if there was none.
  return false;
}

}  // namespace vev
