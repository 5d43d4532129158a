/*
 * Handles one picture file of a collection. It loads the graphic through the class registered for
 * the file's extension, or through a file signature when no class is registered. It saves the
 * picture in place or to a new path, keeping EXIF and IPTC when asked, and rotates it by its EXIF
 * orientation, losslessly for JPEG files. It also records the file's size, stamp, pixel size and
 * removable medium. Metadata is read through MetadataServices from the file or from its sidecar,
 * and most readers turn errors into an empty text or false. LoadImage fills FGraphic and
 * UnloadImage empties it; save paths that load the graphic themselves use TUnloadOnExit to unload
 * it again.
 */
#include "model/ImageItem.h"

#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "formats/CameraRawOptions.h"
#include "formats/GifWriter.h"
#include "formats/JpegGraphic.h"
#include "formats/PngGraphic.h"
#include "model/IPTCTags.h"
#include "model/ImageModelGlobals.h"
#include "model/ImageModelRoot.h"
#include "model/ImageTags.h"
#include "model/MetadataServices.h"
#include "model/Options.h"
#include "model/ResizeSettings.h"
#include "platform/AskOnce.h"
#include "platform/Bitmap.h"
#include "platform/DateTime.h"
#include "platform/DriveServices.h"
#include "platform/SafeFile.h"
#include "platform/SettingsStore.h"
#include "platform/Translation.h"
#include "platform/Warnings.h"
#include "raster/GeometryTransforms.h"
#include "raster/GraphicRegistry.h"
#include "raster/ZazuvazaError.h"

namespace vev {

namespace fs = std::filesystem;

namespace {

// Guards only the notifier copy. Function-local statics are built on first use, so they exist
// before any other static needs them.
std::mutex& NotifierLock() {
  static std::mutex M;
  return M;
}
TShellNotifier& Notifier() {
  static TShellNotifier N;
  return N;
}

bool FileExists(const std::string& FileName) {
  std::error_code Ec;
  // Only a regular file counts, so a directory gives false. The error_code overload makes a
  // missing or unreachable path give false instead of throwing.
  return !FileName.empty() && fs::is_regular_file(fs::path(FileName), Ec);
}

bool IsReadOnly(const std::string& FileName) {
  std::error_code Ec;
  const fs::file_status S = fs::status(FileName, Ec);
  // Only the owner's write bit is checked. A failed status call gives false, so an unreadable path
  // is not reported as read-only.
  return !Ec && (S.permissions() & fs::perms::owner_write) == fs::perms::none;
}

std::string Trim(const std::string& S) {
  // Trims spaces and tabs only. An all-blank text gives an empty string.
  const size_t B = S.find_first_not_of(" \t");
  if (B == std::string::npos) return {};
  return S.substr(B, S.find_last_not_of(" \t") - B + 1);
}

// Unloads the item's image when it goes out of scope, also when an error passes.
struct TUnloadOnExit {
  TImageItem& Item;
  bool Do;
  // Do is fixed at construction, so the item is unloaded only when the caller loaded it itself.
  ~TUnloadOnExit() {
    if (Do) Item.UnloadImage();
  }
};

// A line of pen width Width from (X0, Y0) to (X1, Y1), the end point excluded.
void ThickLine(TBitmap& Bitmap, int X0, int Y0, int X1, int Y1, int Width, TColor Color) {
  // Bresenham stepping. Err tracks the distance from the ideal line, and each step moves X, Y or
  // both, depending on the sign tests of 2*Err.
  const int Dx = std::abs(X1 - X0), Dy = -std::abs(Y1 - Y0);
  const int Sx = X0 < X1 ? 1 : -1, Sy = Y0 < Y1 ? 1 : -1;
  // This is the square pen around each point. Width 3 gives Lo=-1 and Hi=1, a 3x3 block. Width 4
  // gives Lo=-1 and Hi=2, because integer division truncates.
  const int Lo = -(Width - 1) / 2, Hi = Width / 2;
  int Err = Dx + Dy;
  // The loop stops when the end point is reached, before it is drawn. That is why the end point is
  // excluded.
  while (X0 != X1 || Y0 != Y1) {
    for (int Y = Y0 + Lo; Y <= Y0 + Hi; ++Y)
      for (int X = X0 + Lo; X <= X0 + Hi; ++X)
        if (X >= 0 && Y >= 0 && X < Bitmap.Width() && Y < Bitmap.Height())
          Bitmap.SetPixel(X, Y, Color);
    const int E2 = 2 * Err;
    if (E2 >= Dy) Err += Dy, X0 += Sx;
    if (E2 <= Dx) Err += Dx, Y0 += Sy;
  }
}

// The file read through the registered class whose signature it carries (a
// file of an unknown extension, or none).
void LoadBySignature(TDibGraphic& Graphic, const std::string& FileName) {
  // Opened once and rewound for each candidate, so every class sees the file from byte 0.
  TFileStream File(FileName, TFileStream::fmOpenRead);
  // This message is thrown only when no candidate accepts the signature. Otherwise it is replaced
  // by the error of the last class that failed to read the file.
  std::string Reason =
      Format("Unknown picture file extension (%s)", ExtractFileExt(FileName).c_str());
  for (const TRegisteredGraphic& R : RegisteredGraphics()) {
    std::unique_ptr<TDibGraphic> Candidate = R.GraphicClass->Create();
    File.SetPosition(0);
    if (!Candidate->CanLoadFromStream(File)) continue;
    // A class whose loose signature test took the file may still not read it: try the next.
    try {
      File.SetPosition(0);
      Candidate->LoadFromStream(File);
    } catch (const Exception& E) {
      Reason = E.what();
      continue;
    }
    // The first class that both recognises and reads the file wins. Registration order decides
    // between classes that would both accept it.
    Graphic.Assign(Candidate.get());
    return;
  }
  throw EInvalidGraphic(Reason);
}

}  // namespace

void NotifyShell(TShellChange Change, const std::string& Path) {
  // The notifier is copied under the lock and called after the lock is released. A notifier that
  // calls SetShellNotifier therefore cannot deadlock on the non-recursive mutex, and a slow
  // notifier does not block others.
  TShellNotifier N;
  {
    std::lock_guard<std::mutex> Guard(NotifierLock());
    N = Notifier();
  }
  if (N) N(Change, Path);
}

TShellNotifier SetShellNotifier(TShellNotifier N) {
  std::lock_guard<std::mutex> Guard(NotifierLock());
  // Returns the notifier that was in place, so a caller can put it back later.
  TShellNotifier Old = std::move(Notifier());
  Notifier() = std::move(N);
  return Old;
}

double FileAgeDateTime(const std::string& FileName) {
  struct stat St {};
  // Gives 0 for an empty name or a failed stat. PhotoDate and UpdateFileInfo store that 0 as the
  // stamp.
  if (FileName.empty() || ::stat(FileName.c_str(), &St) != 0) return 0;
  return FileTimeToDateTime(static_cast<int64_t>(St.st_mtime));
}

const TMetaClass& TImageItem::StaticClass() {
  using T = TImageItem;
  static const TMetaClass Class =
      TClassDecl<T, TXOMObject>("TImageItem")
          .Prop("ImageName", &T::ImageName, &T::SetImageName)
          .Prop("ImageDescription", &T::ImageDescription)
          .Prop("FileName", &T::FileName, &T::SetFileName)
          .Prop("FileStamp", &T::FileStamp, &T::SetFileStamp)
          .AsDateTime()
          .Prop("FileSize", &T::FileSize, &T::SetFileSize)
          .Prop("ImageSize", &T::ImageSize, &T::SetImageSize)
          .Prop("Schedule", &T::Schedule)
          .Prop("Remark", &T::Remark, &T::SetRemark)
          .Prop("HotItem", &T::HotItem, &T::SetHotItem)
          .Prop("Expired", &T::Expired, &T::SetExpired)
          .Prop("PhotoDate", &T::PhotoDate, &T::SetPhotoDate)
          .AsDateTime()
          .Prop("CleanExifPhotoDate", &T::CleanExifPhotoDate)
          .AsDateTime()
          .Prop("UDF1", &T::UDF1, &T::SetUDF1)
          .Prop("UDF2", &T::UDF2, &T::SetUDF2)
          .Prop("UDF3", &T::UDF3, &T::SetUDF3)
          .Prop("UDF4", &T::UDF4, &T::SetUDF4)
          .Prop("UDF5", &T::UDF5, &T::SetUDF5)
          .Prop("MediumType", &T::MediumType, &T::SetMediumType, {"mtFixed", "mtSwapable"})
          .Prop("MediumName", &T::MediumName, &T::SetMediumName)
          .Prop("MediumSerial", &T::MediumSerial, &T::SetMediumSerial)
          .Prop("EmbedsWav", &T::EmbedsWav, &T::SetEmbedsWav)
          .Binary("ThumbData", &T::WriteThumbData, &T::ReadThumbData)
          .Binary("MiniThumbData", &T::WriteMiniThumbData, &T::ReadMiniThumbData);
  return Class;
}

TImageItem::TImageItem() = default;
TImageItem::~TImageItem() = default;

// --- Properties ---

std::string TImageItem::ImageName() const {
  // An explicit name wins. Otherwise "C:\pics\a.jpg" and "/pics/a.jpg" both give "a.jpg", and a
  // name without separators is returned whole.
  if (!FImageName.empty()) return FImageName;
  // The file name part, after the last separator of either kind.
  const size_t Slash = FFileName.find_last_of("/\\");
  return Slash == std::string::npos ? FFileName : FFileName.substr(Slash + 1);
}

void TImageItem::SetHotItem(bool V) {
  // At most one item per collection is hot. Setting true clears the flag on every other item,
  // while setting false touches only this one.
  if (V)
    if (TOMClass* C = Collection())
      for (int I = 0; I < C->Count(); ++I)
        if (auto* Other = dynamic_cast<TImageItem*>(C->GetItem(I)); Other && Other != this)
          Other->FHotItem = false;
  FHotItem = V;
}

double TImageItem::PhotoDate() const {
  // Any value above 0 is a cached result, so EXIF is read at most once per item. Here "cached"
  // means found earlier or assigned.
  if (ImageAssigning() || FPhotoDate > 0) return FPhotoDate;
  double Found = 0;
  std::string Text;
  // DateTimeOriginal is used only if it is present and its first 4 characters are digits.
  // Otherwise DateTime is read instead.
  if (!ReadExifText("DateTimeOriginal", Text) || Text.size() < 4 ||
      Text.find_first_not_of("0123456789", 0) < 4)
    ReadExifText("DateTime", Text);
  bool Parsed = false;
  // The fixed offsets expect "YYYY:MM:DD HH:MM:SS": year at 0, month at 5, day at 8, hour at 11,
  // minute at 14, second at 17. An all-zero text or one shorter than 19 characters is skipped.
  if (!Text.empty() && Text != "0000:00:00 00:00:00" && Text.size() >= 19) {
    try {
      TDateParts P;
      P.Year = std::stoi(Text.substr(0, 4));
      P.Month = std::stoi(Text.substr(5, 2));
      P.Day = std::stoi(Text.substr(8, 2));
      P.Hour = std::stoi(Text.substr(11, 2));
      P.Minute = std::stoi(Text.substr(14, 2));
      P.Second = std::stoi(Text.substr(17, 2));
      Found = EncodeDateTime(P);
      Parsed = true;
    } catch (const std::exception&) {
      Parsed = false;
    }
  }
  if (!Parsed) {
    // A file stamp still at 0 is read now and kept. An unreadable file leaves 0, so PhotoDate is
    // read again next time.
    if (FFileStamp == 0) FFileStamp = FileAgeDateTime(FFileName);
    Found = FFileStamp;
  }
  FPhotoDate = Found;
  return Found;
}

void TImageItem::SetMediumType(TMediumType V) {
  FMediumType = V;
  // Each medium setter clears FDisplayText whenever a medium field changes.
  FDisplayText.clear();
}

void TImageItem::SetMediumName(const std::string& V) {
  FMediumName = V;
  FDisplayText.clear();
}

void TImageItem::SetMediumSerial(int32_t V) {
  FMediumSerial = V;
  FDisplayText.clear();
}

std::unique_ptr<TDibGraphic> TImageItem::ReplaceGraphic(std::unique_ptr<TDibGraphic> Graphic) {
  // A null argument is replaced by an empty graphic, so FGraphic is left set. The caller receives
  // the previous graphic and owns it.
  if (!Graphic) Graphic = std::make_unique<TDibGraphic>();
  std::swap(FGraphic, Graphic);
  return Graphic;
}

void TImageItem::WriteThumbData(TStream& Stream) const {
  // An empty thumbnail writes nothing. ReadThumbData then finds no bytes and leaves the stream as
  // it was.
  if (FThumbStream.Size() > 0) Stream.WriteBuffer(FThumbStream.Memory(), FThumbStream.Size());
}

void TImageItem::ReadThumbData(TStream& Stream) {
  // The rest of the stream from its current position is taken. It is appended at the end of
  // FThumbStream, not written over it.
  const int64_t Size = Stream.Size() - Stream.Position();
  if (Size <= 0) return;
  std::vector<uint8_t> Bytes(static_cast<size_t>(Size));
  Stream.ReadBuffer(Bytes.data(), Size);
  FThumbStream.Seek(0, TSeekOrigin::soEnd);
  FThumbStream.WriteBuffer(Bytes.data(), Size);
}

void TImageItem::WriteMiniThumbData(TStream&) const {}
void TImageItem::ReadMiniThumbData(TStream&) {}

// --- Loading ---

void TImageItem::DrawPlaceholder(TDibGraphic& Graphic, const std::string& Text) {
  TBitmap Bitmap(100, 100);
  TCanvas& Canvas = Bitmap.Canvas();
  Canvas.Brush.Color = clWhite;
  Canvas.FillRect(Rect(0, 0, 100, 100));
  // Centres the text horizontally. For example, a text 40 pixels wide gives X = 50 - 20 = 30.
  const int X = static_cast<int>(std::lrint(50.0 - Canvas.TextWidth(Text) / 2.0));
  Canvas.TextOut(X, 1, Text);
  // The two diagonals form a red cross 3 pixels wide over the white square, with the message at
  // the top.
  ThickLine(Bitmap, 0, 0, 100, 100, 3, RGB(255, 0, 0));
  ThickLine(Bitmap, 100, 0, 0, 100, 3, RGB(255, 0, 0));
  Graphic.Assign(&Bitmap);
}

bool TImageItem::LoadFile(TDibGraphic& Graphic, const std::string& FileName, int Attempts,
                          std::string* Problem) {
  // Each failure path draws the placeholder into Graphic and reports the reason. The caller always
  // gets a drawable graphic along with the false result.
  const auto Fail = [&](const std::string& Text, const std::string& Why) {
    DrawPlaceholder(Graphic, Text);
    if (Problem) *Problem = Why;
    return false;
  };
  try {
    if (!FileExists(FileName)) return Fail("not exist", "the file does not exist");
    const std::string Ext = ExtractFileExt(FileName);
    // A registered extension loads through the graphic's own class. Anything else, including a
    // file with no extension, goes through the signature search.
    const bool Registered = !Ext.empty() && GetDibGraphicClass("*" + Ext) != nullptr;
    std::string ReaderError;
    for (int Try = 0; Try < Attempts; ++Try) {
      try {
        if (Registered)
          Graphic.LoadFromFile(FileName);
        else
          LoadBySignature(Graphic, FileName);
        // The first successful try ends the loop. Attempts of 0 or less skips loading, and the
        // check below then reports an empty picture.
        break;
      } catch (const std::exception& E) {
        // A failed try leaves nothing half-read behind.
        Graphic.ReleaseImage();
        ReaderError = E.what();
      }
    }
    // A read that succeeds but yields a 0-wide or 0-high picture still counts as a failure.
    if (!Graphic.IsEmpty() && Graphic.Width() != 0 && Graphic.Height() != 0) return true;
    return Fail("invalid size", ReaderError.empty() ? "the picture has no pixels" : ReaderError);
  } catch (const Exception& E) {
    return Fail(E.what(), E.what());
  }
}

void TImageItem::LoadImage(int RawMode) {
  // An already-loaded graphic is kept as it is. Call UnloadImage first to force a reread.
  if (!FGraphic->IsEmpty()) return;
  // A camera file's graphic keeps the half size it was asked for.
  const auto* Previous = dynamic_cast<const TCameraRawOptions*>(FGraphic.get());
  // This is read before the old graphic is destroyed, because the new camera graphic must get the
  // same half-size setting.
  const bool ForceHalfSize = Previous && Previous->ForceHalfSize();
  try {
    FGraphic.reset();
  } catch (...) {
    // Destroying the old graphic may fail; the item goes on with a new one.
  }
  const std::string Ext = ExtractFileExt(FFileName);
  // The graphic class is chosen by extension. If there is no class, or creating one fails, a plain
  // TDibGraphic is used, and LoadFile then tries signatures.
  if (!Ext.empty() && GetDibGraphicClass("*" + Ext)) {
    try {
      FGraphic = CreateDibGraphic("*" + Ext);
    } catch (const Exception&) {
      FGraphic.reset();
    }
  }
  if (!FGraphic) FGraphic = std::make_unique<TDibGraphic>();
  if (auto* Camera = dynamic_cast<TCameraRawOptions*>(FGraphic.get())) {
    // A RawMode other than 0 asks the camera graphic for its preview only.
    Camera->SetPreviewOnly(RawMode != 0);
    Camera->SetForceHalfSize(ForceHalfSize);
  }
  FLoadProblem.clear();
  // Three tries. The result is not checked: on failure the placeholder stays loaded and
  // FLoadProblem holds the reason.
  LoadFile(*FGraphic, FFileName, 3, &FLoadProblem);
  // Only JPEG graphics, and only when the resolution setting is 1, take their DPI from EXIF.
  if (dynamic_cast<TJpegGraphic*>(FGraphic.get()) && ReadResolutionSetting() == 1)
    ApplyExifResolution();
  // Runs after loading so the pixel size recorded is the one just read.
  UpdateFileInfo(false);
  if (IsRaw()) {
    bool AutoRotate = true;
    try {
      // An unreadable setting keeps the default of true.
      AutoRotate = SettingToBool(ReadSetting("Raw", "AutoRotateOnOpen", true));
    } catch (const std::exception&) {
    }
    // Passes Loaded=false, but the graphic is already filled here, so RotateByOrientation does not
    // load or unload it. It turns the pixels in memory only.
    if (AutoRotate) RotateByOrientation(false, -1, true, false);
  }
}

void TImageItem::UnloadImage() {
  // The graphic object stays in place and only its pixels are released. Later IsEmpty checks rely
  // on that.
  FGraphic->ReleaseImage();
}

bool TImageItem::OpenFile(const std::string& FileName, bool MakeThumbnailToo, bool Flag1,
                          bool Flag2, int Flag3, int ThumbnailWidth) {
  try {
    // An empty argument reopens the file the item already names.
    const std::string Name = FileName.empty() ? FFileName : FileName;
    // Returns false for an unavailable medium, a missing file or an unsupported type, and leaves
    // FFileName unchanged. Any std::exception later also gives false.
    if (!IsMediumAvailable() || !FileExists(Name) || !IsSupportedImageFile(Name)) return false;
    FFileName = Name;
    if (MakeThumbnailToo) {
      TResizeSettings Resize;
      Resize.SetWidth(ThumbnailWidth);
      MakeThumbnail(Resize, Flag1, Flag2, Flag3 != 0, false);
    }
    UpdateFileInfo(false);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// --- Saving ---

int TImageItem::SaveQuality(int Quality) const {
  // A quality of 1 or more is used as given. Otherwise the model's JPEG option is used, or 90 when
  // the item has no model.
  if (Quality >= 1) return Quality;
  if (TOptions* O = GetModelOptions()) return O->JPGSaveQuality();
  return 90;
}

bool TImageItem::SaveGraphic(TDibGraphic& Graphic, const std::string& MetadataSource,
                             TTiffCompression TiffCompression, bool Notify, int Retries,
                             int Quality, bool KeepIPTC, bool KeepEXIF,
                             const std::string& Destination) {
  // An empty destination is the only way to get false. Every other failure throws.
  if (Destination.empty()) return false;
  const std::string Ext = ExtractFileExt(Destination);
  if (!IsSavableFile(Destination))
    throw Exception(
        Destination + kMessageSeparator +
        Format(Translate("%s can not save this file type. Try saving it to a different file type.")
                   .c_str(),
               kProgramName));
  std::unique_ptr<TDibGraphic> Instance;
  if (!Ext.empty() && GetDibGraphicClass("*" + Ext)) {
    try {
      Instance = CreateDibGraphic("*" + Ext);
    } catch (const Exception&) {
      Instance.reset();
    }
    // A registered extension whose class cannot be created stops the save before any try is made.
    if (!Instance) throw EZazuvazaError("File type not supported: " + Ext);
    Instance->Assign(&Graphic);
    if (auto* Source = dynamic_cast<TJpegGraphic*>(&Graphic))
      if (auto* Jpeg = dynamic_cast<TJpegGraphic*>(Instance.get())) {
        Jpeg->SetProgressive(Source->Progressive());
        Jpeg->SetOptimizeCoding(Source->OptimizeCoding());
      }
    if (auto* Tiff = dynamic_cast<TTiffGraphic*>(Instance.get())) {
      Tiff->Software = kSoftwareText;
      Tiff->SetCompression(TiffCompression);
    }
    if (auto* Jpeg = dynamic_cast<TJpegGraphic*>(Instance.get()))
      Jpeg->SetQuality(static_cast<uint8_t>(Quality == -1 ? 90 : std::clamp(Quality, 1, 100)));
  }
  // The source's EXIF and IPTC, read once for all tries.
  std::unique_ptr<TMetadataCarrier> Metadata;
  // Metadata is read only when there is a writer instance, something to keep, and an existing
  // source file. A read error just drops the metadata.
  if (Instance && (KeepEXIF || KeepIPTC) && FileExists(MetadataSource)) {
    try {
      const TMetadataServices S = MetadataServices();
      if (S.ReadMetadata) Metadata = S.ReadMetadata(MetadataSource);
    } catch (const std::exception&) {
      Metadata.reset();
    }
  }
  // Metadata is written only if at least one of the kept kinds was actually read from the source.
  const bool WithMetadata =
      Metadata && ((KeepEXIF && Metadata->ExifRead()) || (KeepIPTC && Metadata->IptcRead()));
  // A GIF is written through the fixed palette; a savable type with neither
  // a class nor GIF has no writer, so every try fails.
  const bool Gif = !Instance && UpperCaseText(Ext) == ".GIF";
  std::string LastError = Translate("File type not supported: ") + Ext;
  // Retries counts extra tries, so the 3 used by the callers here makes 4 tries in all. Only
  // Exception is caught, so other error types end the loop at once.
  for (int Try = 0; Try <= Retries; ++Try) {
    try {
      if (!Instance && !Gif) throw Exception(LastError);
      // Checked before writing, so the shell is told whether the file was created or updated.
      const bool Existed = FileExists(Destination);
      if (Gif) {
        SaveGifFile(Graphic, Destination);
      } else if (WithMetadata) {
        try {
          Metadata->Write(*Instance, KeepIPTC, KeepEXIF, Destination);
        } catch (const Exception&) {
          Instance->SaveToFile(Destination);  // a format that cannot carry the metadata
        }
      } else {
        Instance->SaveToFile(Destination);
      }
      if (Notify && FileExists(Destination))
        NotifyShell(Existed ? TShellChange::scUpdated : TShellChange::scCreated, Destination);
      return true;
    } catch (const Exception& E) {
      LastError = E.what();
    }
  }
  // Throws after the last try, with the last error text.
  throw Exception("Error saving image to file " + Destination + kMessageSeparator + LastError);
}

bool TImageItem::SaveInPlace(const std::string& MetadataSource, const std::string& ProfileName,
                             TTiffCompression TiffCompression, bool Notify, bool KeepIPTC,
                             bool KeepEXIF, int Quality) {
  // The read-only question is asked only for a file that exists on an available medium. A new file
  // never triggers it.
  if (IsMediumAvailable() && FileExists(FFileName) && IsReadOnly(FFileName)) {
    const int Answer = AskOnce(
        "saveReadOnly",
        Translate(
            "The specified output file name is read only. Would you still like to save the file?"),
        0, 0);
    // Only an explicit mrNo stops the save. Any other answer goes on to clear the flag.
    if (Answer == mrNo) return false;
    std::error_code Ec;
    // Adds the owner write bit. The check afterwards catches both a failed call and a flag that
    // stayed set.
    fs::permissions(FFileName, fs::perms::owner_write, fs::perm_options::add, Ec);
    if (Ec || IsReadOnly(FFileName)) {
      ShowWarning(Translate("Error"),
                  Translate("Failed to remove the read only flag. The image can not be saved "
                            "to the specified file name."));
      return false;
    }
  }
  const bool WasEmpty = FGraphic->IsEmpty();
  if (WasEmpty) LoadImage(0);
  // Declared after loading, so every later exit, including a throw from SaveGraphic, unloads a
  // graphic this call loaded.
  const TUnloadOnExit Release{*this, WasEmpty};
  if (!SaveGraphic(*FGraphic, MetadataSource, TiffCompression, Notify, 3, SaveQuality(Quality),
                   KeepIPTC, KeepEXIF, FFileName))
    return false;
  // Called with MediumOnly=true, so it refreshes the medium fields only. FileSize and FileStamp
  // are not reread.
  UpdateFileInfo(true);
  UpdateColorSpace(ProfileName);
  if (KeepEXIF) {
    // The kept EXIF would otherwise go on showing the picture as it was.
    try {
      RebuildExifThumbnail(*this);
    } catch (const std::exception&) {
      // The picture itself is saved; an old thumbnail is no reason to say otherwise.
    }
  }
  return true;
}

// Tells viewers which colour space the saved JPEG's pixels are in.
void TImageItem::UpdateColorSpace(const std::string& ProfileName) {
  try {
    if (Trim(ProfileName).empty() || !IsJpeg() || !HasExif()) return;
    // Writes 65535 when the profile is the one AdobeProfilePath() returns, and 1 for any other
    // non-blank profile.
    const int Value = ProfileName == AdobeProfilePath() ? 65535 : 1;
    const TMetadataServices S = MetadataServices();
    if (S.SetExifNumber) S.SetExifNumber(MetadataFileName(), "ColorSpace", Value);
  } catch (const std::exception&) {
  }
}

bool TImageItem::Save(int Quality, const std::string& ProfileName, TTiffCompression TiffCompression,
                      bool Notify, bool KeepIPTC, bool KeepEXIF) {
  // The file itself is the source of the metadata to keep, so its own EXIF and IPTC are written
  // back.
  return SaveInPlace(FFileName, ProfileName, TiffCompression, Notify, KeepIPTC, KeepEXIF, Quality);
}

bool TImageItem::SaveAs(const std::string& Destination, bool UnloadAfter,
                        TTiffCompression TiffCompression, bool KeepIPTC, bool KeepEXIF, int Quality,
                        const std::string& ProfileName) {
  // The destination is checked first; an unsupported destination returns false without loading
  // anything.
  if (!IsSupportedImageFile(Destination)) return false;
  const bool WasEmpty = FGraphic->IsEmpty();
  LoadImage(0);
  // Unloads afterwards when the caller asks for it, or when the graphic was empty on entry.
  const TUnloadOnExit Release{*this, UnloadAfter || WasEmpty};
  // A working item at the destination borrows this item's graphic and gives it back in every case.
  TImageItem Target;
  Target.SetFileName(Destination);
  Target.FGraphic.swap(FGraphic);
  struct TGiveBack {
    TImageItem& From;
    TImageItem& To;
    // Objects are destroyed in reverse order. GiveBack swaps the graphic back before Target is
    // destroyed and before Release unloads, so Release acts on this item's graphic.
    ~TGiveBack() { To.FGraphic.swap(From.FGraphic); }
  } GiveBack{Target, *this};
  // This item's file is the metadata source, so its EXIF and IPTC go to the new file. The shell is
  // always notified.
  return Target.SaveInPlace(FFileName, ProfileName, TiffCompression, true, KeepIPTC, KeepEXIF,
                            SaveQuality(Quality));
}

// --- File information ---

void TImageItem::UpdateFileInfo(bool MediumOnly) {
  TDriveInfo Drive;
  bool Known;
  {
    // QueryDrive runs under the model lock. The lock is recursive, so a caller already holding it
    // can call this.
    std::lock_guard<std::recursive_mutex> Guard(ImageModelLock());
    Known = QueryDrive(FFileName, Drive);
  }
  // An unknown drive counts as fixed.
  SetMediumType(Known && Drive.Removable ? mtSwapable : mtFixed);
  // The medium name and serial are cleared first, so a fixed drive never keeps a label or serial
  // from an earlier removable one.
  SetMediumName("");
  SetMediumSerial(0);
  if (FMediumType != mtFixed) {
    SetMediumName(Trim(Drive.Label));
    SetMediumSerial(static_cast<int32_t>(Drive.Serial));
  }
  // MediumOnly, or a file that no longer exists, leaves size, stamp and pixel size as they were.
  if (MediumOnly || !FileExists(FFileName)) return;
  std::error_code Ec;
  const uintmax_t Size = fs::file_size(FFileName, Ec);
  // Sizes above 4294967295 bytes are stored as 4294967295.
  if (!Ec) FFileSize = static_cast<uint32_t>(std::min<uintmax_t>(Size, UINT32_MAX));
  FFileStamp = FileAgeDateTime(FFileName);
  // An item that is not loaded keeps the size it knew.
  if (!FGraphic->IsEmpty())
    FImageSize = std::to_string(FGraphic->Width()) + "x" + std::to_string(FGraphic->Height());
  // JPEG and TIFF graphics get their photo date now if none is stored yet. Other types read it on
  // demand.
  if ((dynamic_cast<TJpegGraphic*>(FGraphic.get()) ||
       dynamic_cast<TTiffGraphic*>(FGraphic.get())) &&
      FPhotoDate <= 0)
    FPhotoDate = PhotoDate();
}

bool TImageItem::IsMediumAvailable() const {
  // A fixed medium, or no file at all, is always treated as available.
  if (FFileName.empty() || FMediumType == mtFixed) return true;
  TDriveInfo Drive;
  {
    std::lock_guard<std::recursive_mutex> Guard(ImageModelLock());
    if (!QueryDrive(FFileName, Drive)) return false;
  }
  if (!Drive.HasVolume()) return false;
  // The label must match, trimmed and without regard to case. A stored serial of 0 accepts any
  // serial, while any other serial must match exactly.
  if (!SameText(Trim(Drive.Label), FMediumName)) return false;
  return FMediumSerial == 0 || static_cast<int32_t>(Drive.Serial) == FMediumSerial;
}

// --- Metadata ---

bool TImageItem::ReadExifText(const std::string& TagName, std::string& Text) const {
  // Text is empty on every false return, so callers can use it without checking the result.
  Text.clear();
  try {
    if (!IsMediumAvailable()) return false;
    const TMetadataServices S = MetadataServices();
    const std::string File = MetadataFileName();
    if (!S.ReadExifText || !FileExists(File)) return false;
    if (S.ReadExifText(File, TagName, Text)) return true;
  } catch (const std::exception&) {
  }
  Text.clear();
  return false;
}

bool TImageItem::ReadIptcText(const std::string& TagName, std::string& Text) const {
  Text.clear();
  try {
    if (!IsMediumAvailable()) return false;
    TIPTCTags Tags;
    Tags.ReadFromFile(MetadataFileName(), false);
    // A missing tag leaves Text empty. The return value is simply whether Text ended up non-empty.
    if (const TIPTCTag* Tag = Tags.FindByName(TagName)) Text = Tag->IPTCTagValue();
  } catch (const std::exception&) {
    Text.clear();
  }
  return !Text.empty();
}

bool TImageItem::HasExif() const {
  try {
    const TMetadataServices S = MetadataServices();
    const std::string File = MetadataFileName();
    return S.HasExif && FileExists(File) && S.HasExif(File);
  } catch (const std::exception&) {
    return false;
  }
}

bool TImageItem::HasIptc() const {
  try {
    if (!IsMediumAvailable()) return false;
    TIPTCTags Tags;
    // The second argument differs from the one ReadIptcText passes. Here only a tag count above 0
    // is needed.
    Tags.ReadFromFile(MetadataFileName(), true);
    return Tags.Count() > 0;
  } catch (const std::exception&) {
    return false;
  }
}

std::string TImageItem::ExifSummaryLine() const {
  try {
    const TMetadataServices S = MetadataServices();
    const std::string File = MetadataFileName();
    // An empty line is returned when there is no reader, the medium is unavailable or the file is
    // missing.
    if (!S.ExifSummaryLine || !IsMediumAvailable() || !FileExists(File)) return {};
    return S.ExifSummaryLine(File);
  } catch (const std::exception&) {
    return {};
  }
}

std::string TImageItem::FillTemplate(const std::string& Template, int NumberOffset,
                                     int NumberLength) const {
  return vev::FillTemplate(*this, Template, NumberOffset, NumberLength);
}

bool TImageItem::RemoveExif() {
  try {
    // Only types that carry metadata and already have EXIF are touched. A missing service gives
    // false.
    if (!CarriesMetadata() || !HasExif()) return false;
    const TMetadataServices S = MetadataServices();
    return S.RemoveExif && S.RemoveExif(MetadataFileName());
  } catch (const std::exception&) {
    return false;
  }
}

namespace {

// A resolution text as the EXIF table renders it ("300.00"): digits with an
// optional leading minus and the decimal separator; the whole part as a
// 16-bit value, 0 when the text is no such number.
uint16_t ResolutionOfText(const std::string& Text) {
  const std::string T = Trim(Text);
  // The separator follows the C locale currently set, so "300.00" parses only where the decimal
  // point is '.'.
  const char Separator = *std::localeconv()->decimal_point;
  size_t I = T.starts_with('-') ? 1 : 0;
  if (I >= T.size()) return 0;
  bool SeparatorSeen = false, Digits = false;
  for (size_t J = I; J < T.size(); ++J) {
    // A second separator, or any character that is neither a digit nor the separator, gives 0.
    if (T[J] == Separator && !SeparatorSeen) {
      SeparatorSeen = true;
    } else if (T[J] >= '0' && T[J] <= '9') {
      Digits = true;
    } else {
      return 0;
    }
  }
  if (!Digits) return 0;
  // Only the digits before the separator count. "300.00" gives 300, and ".5" has no whole digits
  // and gives 0.
  const std::string Whole = T.substr(0, T.find(Separator));
  long Value = 0;
  for (char C : Whole.substr(I)) {
    Value = Value * 10 + (C - '0');
    // Accumulation stops once the value passes 0xFFFFF, so a long digit run cannot overflow long.
    // The cast below keeps only the low 16 bits.
    if (Value > 0xFFFFF) break;
  }
  if (I == 1) Value = -Value;
  return static_cast<uint16_t>(Value);  // kept as a 16-bit value, as the graphic stores it
}

}  // namespace

void TImageItem::ApplyExifResolution() {
  try {
    // EXIF resolution is applied only when both DPI values are 96. Any other DPI the reader set is
    // left as it is.
    if (FGraphic->HorizontalDpi() != 96 || FGraphic->VerticalDpi() != 96) return;
    std::string Unit, X, Y;
    ReadExifText("ResolutionUnit", Unit);
    // Compared in lower case, so "Inch" and "INCH" both match. Any other unit, or none, leaves the
    // DPI as it is.
    if (LowerCaseText(Unit) != "inch") return;
    ReadExifText("XResolution", X);
    ReadExifText("YResolution", Y);
    const uint16_t Horizontal = ResolutionOfText(X), Vertical = ResolutionOfText(Y);
    // If either axis parses to 0, the graphic is left unchanged, so one axis is never updated
    // alone.
    if (Horizontal == 0 || Vertical == 0) return;
    FGraphic->SetHorizontalDpi(Horizontal);
    FGraphic->SetVerticalDpi(Vertical);
  } catch (const std::exception&) {
  }
}

void TImageItem::RotateByOrientation(bool SaveToFile, int Quality, bool Reverse, bool Loaded) {
  if (!CarriesMetadata() || !HasExif()) return;
  // Saving needs a savable type and a writable file. Otherwise the call does nothing, rather than
  // rotating only in memory.
  if (SaveToFile && (!IsSavable() || IsReadOnly(FFileName))) return;
  std::string Text;
  ReadExifText("Orientation", Text);
  int Angle = 0;
  // Reverse changes only the two 90 degree cases. Counter-clockwise gives -90, or 90 reversed;
  // clockwise gives 90, or 270 reversed. Any other text means no turn.
  if (SameText(Text, "Rotated 180\u00B0"))
    Angle = 180;
  else if (SameText(Text, "CounterClockwise 90\u00B0"))
    Angle = Reverse ? 90 : -90;
  else if (SameText(Text, "Clockwise 90\u00B0"))
    Angle = Reverse ? 270 : 90;
  if (Angle == 0) return;
  // JPEG files are rotated in the file without touching FGraphic's pixels.
  if (SaveToFile && IsJpeg()) {
    RotateJpegFileLosslessly(Angle);
    return;
  }
  const bool LoadHere = FGraphic->IsEmpty() && !Loaded;
  if (LoadHere) LoadImage(0);
  const TUnloadOnExit Release{*this, LoadHere};
  TRotateTransform Rotate;
  // Negative angles are mapped into 0..359, so -90 becomes 270. Corners that are uncovered during
  // the turn are filled white.
  Rotate.SetDegrees(Angle < 0 ? Angle + 360 : Angle);
  Rotate.SetFillColor(0xFFFFFF);
  Rotate.Apply(*FGraphic);
  if (SaveToFile) {
    // Both metadata kinds are kept, the file is its own metadata source, and TIFF output uses LZW.
    SaveGraphic(*FGraphic, FFileName, TTiffCompression::tcLZW, true, 3, SaveQuality(Quality), true,
                true, FFileName);
    // The kept EXIF would have viewers turn the upright pixels again.
    const TMetadataServices S = MetadataServices();
    if (S.SetExifNumber) S.SetExifNumber(FFileName, "Orientation", 1);
  }
}

// Turns the JPEG file's coefficients without decoding them, keeps every
// marker, and sets the EXIF orientation to normal, since the pixels now stand
// upright. The file is replaced only when the whole new file is written.
void TImageItem::RotateJpegFileLosslessly(int Angle) {
  const int Degrees = Angle < 0 ? Angle + 360 : Angle;
  // 90 and 180 map directly. Every other value, including -90, which becomes 270, uses
  // jtRotate270.
  const TJpegTransformation Code = Degrees == 90    ? jtRotate90
                                   : Degrees == 180 ? jtRotate180
                                                    : jtRotate270;
  TMemoryStream Source, Dest;
  Source.LoadFromFile(FFileName);
  TransformJpeg(Source, Dest, Code);
  // WriteFileSafely replaces the file only once the whole new file is written; a failed transform
  // leaves the file untouched.
  WriteFileSafely(FFileName,
                  [&Dest](TStream& Out) { Out.WriteBuffer(Dest.Memory(), Dest.Size()); });
  NotifyShell(TShellChange::scUpdated, FFileName);
  const TMetadataServices S = MetadataServices();
  if (S.SetExifNumber) S.SetExifNumber(FFileName, "Orientation", 1);
  // Checked so that a graphic loaded before the rotation is reread with the new pixels. An
  // unloaded item stays unloaded.
  const bool WasLoaded = !FGraphic->IsEmpty();
  UpdateFileInfo(false);
  if (WasLoaded) {
    FGraphic->ReleaseImage();
    LoadImage(0);
  }
}

// --- Model ---

TImageModelRoot* TImageItem::GetImageModel() const {
  // Gives nullptr for an item outside a collection. In that case SaveQuality and GetThumbSize fall
  // back to 90 and 120.
  return Collection() ? FindImageModel(Collection()) : nullptr;
}

TOptions* TImageItem::GetModelOptions() const {
  const TImageModelRoot* Model = GetImageModel();
  return Model ? Model->Options() : nullptr;
}

int TImageItem::GetThumbSize() const {
  const TOptions* O = GetModelOptions();
  return O ? O->ThumbSize() : 120;
}

// --- Extension tests ---

bool TImageItem::IsSupportedImage() const {
  return IsSupportedImageFile(FFileName);
}
bool TImageItem::IsSavable() const {
  return IsSavableFile(FFileName);
}
bool TImageItem::IsJpeg() const {
  return IsJpegFile(FFileName);
}
bool TImageItem::IsTiff() const {
  return IsTiffFile(FFileName);
}
bool TImageItem::IsRaw() const {
  return IsRawFile(FFileName);
}
bool TImageItem::CarriesMetadata() const {
  return CarriesMetadataFile(FFileName);
}

std::string TImageItem::MetadataFileName() const {
  if (IsMediumAvailable()) {
    // Both spellings are tried for file systems that respect case. The sidecar is looked for only
    // when the medium is available, otherwise the picture file itself is used.
    for (const char* Ext : {".THM", ".thm"}) {
      const std::string Sidecar = ChangeFileExt(FFileName, Ext);
      if (FileExists(Sidecar)) return Sidecar;
    }
  }
  return FFileName;
}

// --- Object model ---

void TImageItem::AssignObject(const TPersistent* Source) {
  {
    TAssigningScope Assigning;
    TXOMObject::AssignObject(Source);
  }
  // After the base copy, the thumbnail bytes are copied separately. Self-assignment is skipped,
  // because clearing first would destroy the source data.
  if (const auto* S = dynamic_cast<const TImageItem*>(Source); S && S != this) {
    FThumbStream.Clear();
    if (S->FThumbStream.Size() > 0)
      FThumbStream.WriteBuffer(S->FThumbStream.Memory(), S->FThumbStream.Size());
    // The copied thumbnail is left positioned at its start, ready to be read.
    FThumbStream.SetPosition(0);
  }
}

void TImageItem::AssignProps(const TPersistent* Source, bool Deep) {
  // The scope lasts for the whole base copy, as it does in AssignObject.
  TAssigningScope Assigning;
  TXOMObject::AssignProps(Source, Deep);
}

}  // namespace vev
