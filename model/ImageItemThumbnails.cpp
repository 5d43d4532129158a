// The image item's thumbnails: its own JPEG thumbnail, the thumbnail a camera
// embeds in the file's EXIF or in a ".THM" sidecar, and the EXIF orientation
// after the picture was turned.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "formats/JpegGraphic.h"
#include "model/ImageItem.h"
#include "model/ImageModelGlobals.h"
#include "model/MetadataServices.h"
#include "model/Options.h"
#include "model/ResizeSettings.h"
#include "platform/SafeFile.h"
#include "raster/GeometryTransforms.h"
#include "raster/GraphicRegistry.h"
#include "raster/ResizeTransform.h"

namespace vev {

namespace fs = std::filesystem;

namespace {

// Bounding square for the thumbnail RebuildExifThumbnail writes into the file: the picture is
// scaled so that its longer side becomes 160, keeping its proportions.
constexpr int kExifThumbnailSide = 160;

// Lower-casing the extension makes "x.NEF" and "x.nef" both count. Such files get their embedded
// thumbnail from the decoded picture itself, and RenderThumbnail never auto-rotates them.
bool IsNefFile(const std::string& FileName) {
  return LowerCaseText(ExtractFileExt(FileName)) == ".nef";
}

bool FileExists(const std::string& FileName) {
  std::error_code Ec;
  // An empty name gives false without a file system call, and the error_code overload turns an
  // unreadable path into false instead of an exception.
  return !FileName.empty() && fs::is_regular_file(FileName, Ec);
}

// The ".THM" sidecar of FileName (either case of the extension), or "".
std::string ThumbnailSidecar(const std::string& FileName) {
  for (const char* Ext : {".THM", ".thm"}) {
    const std::string Sidecar = ChangeFileExt(FileName, Ext);
    // The comparison skips a candidate whose name equals FileName, so a file already named ".THM"
    // is not taken as its own sidecar in that spelling. The upper-case spelling is tried first.
    if (Sidecar != FileName && FileExists(Sidecar)) return Sidecar;
  }
  return {};
}

// Delphi's Round: to the nearest integer, halves to the even one.
int RoundHalfEven(double Value) {
  // std::nearbyint follows the current rounding mode, which by default rounds halves to even: 2.5
  // gives 2 and 3.5 gives 4.
  return static_cast<int>(std::nearbyint(Value));
}

struct TSize {
  int Width, Height;
};

// The thumbnail's size: the longer side Side, or with Square the shorter
// one; each side at least 2, then never more than the source's.
TSize ThumbnailSize(int W, int H, int Side, bool Square) {
  TSize S{};
  // Without Square the longer side gets Side; with Square the shorter one does. For 400x300 and
  // Side 160, FitWidth is true, giving 160 by round(300 / 2.5) = 120. With Square it is false,
  // giving round(400 / 1.875) = 213 by 160, which is later cropped to a 160 square.
  const bool FitWidth = (W < H) == Square;
  if (FitWidth)
    S = {Side, RoundHalfEven(H / (static_cast<double>(W) / Side))};
  else
    S = {RoundHalfEven(W / (static_cast<double>(H) / Side)), Side};
  S.Width = std::max(S.Width, 2);
  S.Height = std::max(S.Height, 2);
  // The source's size caps both sides, so a small picture is never enlarged: 100x50 at Side 160
  // first gives 160x80, then 100x50. The final max keeps a 1-pixel source at 2.
  if (S.Width > W) S.Width = W;
  if (S.Height > H) S.Height = H;
  return {std::max(S.Width, 2), std::max(S.Height, 2)};
}

void ResizeInto(const TDibGraphic& Source, const TResizeSettings& Settings, TSize Size,
                TDibGraphic& Dest) {
  TResizeTransform Resize;
  Resize.SetWidth(Size.Width);
  Resize.SetHeight(Size.Height);
  // With interpolation, the settings' filter is used, and their format is forced only when it
  // differs from the source's. Without it, sources other than 256-grey and true colour are still
  // interpolated into true colour, while those two are resized plainly.
  if (Settings.Interpolated()) {
    Resize.SetInterpolated(true);
    Resize.SetFilter(Settings.Filter());
    if (Settings.Format() != Source.ImageFormat()) {
      Resize.SetForceFormat(true);
      Resize.SetFormat(Settings.Format());
    }
  } else if (Source.ImageFormat() != ifGray256 && Source.ImageFormat() != ifTrueColor) {
    Resize.SetInterpolated(true);
    Resize.SetForceFormat(true);
    Resize.SetFormat(ifTrueColor);
  }
  Resize.ApplyOnDest(Source, Dest);
  // The resize leaves the resolution to Dest, so the source's DPI is copied over afterwards.
  Dest.SetHorizontalDpi(Source.HorizontalDpi());
  Dest.SetVerticalDpi(Source.VerticalDpi());
}

void CropToCentredSquare(TDibGraphic& Graphic) {
  const int Side = std::min(Graphic.Width(), Graphic.Height());
  // Side is worked out first but only used for a non-square picture; a square one is left
  // untouched. For 213x160, the kept square runs from x 26 to 186 and from y 0 to 160.
  if (Graphic.Width() == Graphic.Height()) return;
  TCropTransform Crop;
  Crop.SetRectangleMode(true);
  Crop.SetCropLeft((Graphic.Width() - Side) / 2);
  Crop.SetCropTop((Graphic.Height() - Side) / 2);
  Crop.SetCropRight(Crop.CropLeft() + Side);
  Crop.SetCropBottom(Crop.CropTop() + Side);
  Crop.Apply(Graphic);
}

void Rotate(TDibGraphic& Graphic, int Degrees) {
  // Multiples of 360, 0 included, do nothing. A negative turn gets one 360 added, so -90 becomes
  // 270. Uncovered corners are filled white.
  if (Degrees % 360 == 0) return;
  TRotateTransform R;
  R.SetDegrees(Degrees < 0 ? Degrees + 360 : Degrees);
  R.SetFillColor(0xFFFFFF);
  R.Apply(Graphic);
}

// Width -1: the item's thumbnail size; -2: the picture's own width.
int ResolveSide(int Width, const TImageItem& Item, const TDibGraphic& Picture) {
  if (Width == TResizeSettings::kThumbnailSize) return Item.GetThumbSize();
  if (Width == TResizeSettings::kOwnSize) return Picture.Width();
  // Any other value, including 0 and other negatives, passes through unchanged, and
  // RenderThumbnail then uses the item's thumbnail size for anything below 1.
  return Width;
}

// Copied member by member so that MakeThumbnailInto can change the width of its own copy while the
// caller's settings stay as they were.
void CopySettings(const TResizeSettings& From, TResizeSettings& To) {
  To.SetWidth(From.Width());
  To.SetHeight(From.Height());
  To.SetResolution(From.Resolution());
  To.SetProportional(From.Proportional());
  To.SetProportionalSetting(From.ProportionalSetting());
  To.SetMaintainRatio(From.MaintainRatio());
  To.SetInterpolated(From.Interpolated());
  To.SetFilter(From.Filter());
  To.SetFormat(From.Format());
}

std::string JpegBytes(TJpegGraphic& Jpeg) {
  TMemoryStream S;
  Jpeg.SaveToStream(S);
  // The encoded stream is copied into a string, the form the EXIF writer takes and the sidecar
  // writer writes out.
  return {reinterpret_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size())};
}

// Decodes JPEG bytes; false when they are not a readable JPEG.
bool DecodeJpeg(const std::string& Bytes, TJpegGraphic& Jpeg) {
  try {
    TMemoryStream S;
    S.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    S.SetPosition(0);
    // Camera thumbnails rarely carry a JFIF header: the start of a JPEG is enough.
    if (Bytes.size() < 4 || Bytes.compare(0, 3, "\xFF\xD8\xFF") != 0) return false;
    Jpeg.LoadFromStream(S);
    return !Jpeg.IsEmpty() && Jpeg.Width() > 0 && Jpeg.Height() > 0;
  } catch (const std::exception&) {
    // A decoder that fails part-way may leave a partial image; releasing it leaves Jpeg empty for
    // the caller.
    Jpeg.ReleaseImage();
    return false;
  }
}

}  // namespace

// --- Rendering ---

void TImageItem::RenderThumbnail(const TDibGraphic& Source, const TResizeSettings& Settings,
                                 bool AutoRotate, bool Square, TStream& Stream) {
  // Returning here leaves Stream with whatever it held. WriteWebThumbnail detects an empty result
  // by the stream's size.
  if (Settings.Width() == 0 && Settings.Height() == 0) return;
  if (Source.IsEmpty() || Source.Width() <= 0 || Source.Height() <= 0) return;
  // Only the width sets the side. A width below 1 stands for the item's thumbnail size, and the
  // height only matters for the zero check above.
  const int Side = Settings.Width() >= 1 ? Settings.Width() : GetThumbSize();
  auto Jpeg = std::make_unique<TJpegGraphic>();
  ResizeInto(Source, Settings, ThumbnailSize(Source.Width(), Source.Height(), Side, Square), *Jpeg);
  if (Square) CropToCentredSquare(*Jpeg);
  const TOptions* Options = GetModelOptions();
  const int Quality = Options ? Options->ThumbQuality() : Jpeg->Quality();
  // Clamping before the narrowing cast keeps out-of-range option values from wrapping: 0 becomes 1
  // and 300 becomes 100.
  Jpeg->SetQuality(static_cast<uint8_t>(std::clamp(Quality, 1, 100)));
  // The temporary item is named after this file so that RotateByOrientation reads that file's
  // orientation. The graphic goes in and comes back out through ReplaceGraphic.
  if (AutoRotate && !IsNefFile(FFileName)) {
    // A working item on the same file turns the thumbnail as the file says.
    TImageItem Upright;
    Upright.SetFileName(FFileName);
    Upright.ReplaceGraphic(std::move(Jpeg));
    Upright.RotateByOrientation(false, Quality, true, false);
    std::unique_ptr<TDibGraphic> Turned = Upright.ReplaceGraphic(nullptr);
    Jpeg.reset(static_cast<TJpegGraphic*>(Turned.release()));
  }
  // Emptying and rewinding first means a thumbnail shorter than the stream's earlier contents
  // leaves no old bytes behind.
  Stream.SetSize(0);
  Stream.SetPosition(0);
  Jpeg->SaveToStream(Stream);
}

bool TImageItem::MakeThumbnail(TResizeSettings& ResizeSettings, bool Rotate, bool RebuildEmbedded,
                               bool UseEmbedded, bool PreferEmbedded) {
  // The result goes into the item's own thumbnail stream.
  return MakeThumbnailInto(FThumbStream, ResizeSettings, Rotate, RebuildEmbedded, UseEmbedded,
                           PreferEmbedded);
}

bool TImageItem::MakeThumbnailInto(TStream& Stream, TResizeSettings& Settings, bool Rotate,
                                   bool RebuildEmbedded, bool UseEmbedded, bool PreferEmbedded) {
  TResizeSettings Local;
  CopySettings(Settings, Local);
  // The embedded thumbnail is tried only when both flags ask for it. If it cannot be read, the
  // code falls through to rendering from the picture. True means the embedded one was used.
  if (UseEmbedded && PreferEmbedded && HasExifThumbnail()) {
    TJpegGraphic Embedded;
    if (ReadEmbeddedThumbnail(Embedded)) {
      Local.SetWidth(ResolveSide(Settings.Width(), *this, Embedded));
      RenderThumbnail(Embedded, Local, Rotate, false, Stream);
      UpdateFileInfo(false);
      return true;
    }
  }
  const bool LoadHere = FGraphic->IsEmpty();
  // The picture is loaded only when it was not already. TRelease unloads it again on every exit,
  // including exceptions from RenderThumbnail, and leaves an already loaded picture alone.
  if (LoadHere) LoadImage(1);
  struct TRelease {
    TImageItem& Item;
    bool Do;
    ~TRelease() {
      if (Do) Item.UnloadImage();
    }
  } Release{*this, LoadHere};
  Local.SetWidth(ResolveSide(Settings.Width(), *this, *FGraphic));
  RenderThumbnail(*FGraphic, Local, Rotate, false, Stream);
  // Runs before TRelease, while the picture is still loaded, so RebuildExifThumbnail finds it and
  // loads nothing itself.
  if (RebuildEmbedded) RebuildExifThumbnail(*this);
  UpdateFileInfo(false);
  return false;
}

// --- The embedded thumbnail ---

bool TImageItem::HasExifThumbnail() const {
  // A sidecar or a NEF file counts without its contents being checked, so true does not promise
  // that ReadEmbeddedThumbnail succeeds; MakeThumbnailInto falls back when it fails.
  if (!ThumbnailSidecar(FFileName).empty() || IsNefFile(FFileName)) return true;
  return HasExif();
}

bool TImageItem::ReadEmbeddedThumbnail(TJpegGraphic& Jpeg) {
  // Sources are tried in order: the sidecar's JPEG bytes, then for NEF files the decoded picture
  // itself, then the EXIF thumbnail through the metadata services. Any exception gives false.
  try {
    if (FFileName.empty()) return false;
    if (const std::string Sidecar = ThumbnailSidecar(FFileName); !Sidecar.empty()) {
      TMemoryStream S;
      S.LoadFromFile(Sidecar);
      return DecodeJpeg({reinterpret_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size())},
                        Jpeg);
    }
    if (IsNefFile(FFileName)) {
      const bool LoadHere = FGraphic->IsEmpty();
      if (LoadHere) LoadImage(1);
      // A placeholder for an unreadable file is no thumbnail.
      const bool Read = FLoadProblem.empty() && !FGraphic->IsEmpty() && FGraphic->Width() > 0;
      if (Read) Jpeg.Assign(FGraphic.get());
      if (LoadHere) UnloadImage();
      return Read;
    }
    const TMetadataServices S = MetadataServices();
    std::string Bytes;
    const std::string File = MetadataFileName();
    // A missing reader, a missing metadata file and a failed read all give false rather than an
    // exception.
    if (!S.ReadExifThumbnail || !FileExists(File) || !S.ReadExifThumbnail(File, Bytes))
      return false;
    return DecodeJpeg(Bytes, Jpeg);
  } catch (const std::exception&) {
    return false;
  }
}

void TImageItem::WriteExifThumbnail(const TDibGraphic& Graphic) {
  TJpegGraphic Jpeg;
  Jpeg.Assign(&Graphic);
  // Quality 85 is used when no model options exist.
  Jpeg.SetQuality(static_cast<uint8_t>(GetModelOptions() ? GetModelOptions()->ThumbQuality() : 85));
  // With a sidecar, the new thumbnail replaces the sidecar instead of going into EXIF. When the
  // sidecar's metadata can be read, that carrier writes the JPEG together with it; otherwise the
  // bare JPEG bytes are written through WriteFileSafely.
  if (const std::string Sidecar = ThumbnailSidecar(FFileName); !Sidecar.empty()) {
    // The sidecar carries the photo's metadata: it goes into the new picture.
    const TMetadataServices S = MetadataServices();
    std::unique_ptr<TMetadataCarrier> Metadata = S.ReadMetadata ? S.ReadMetadata(Sidecar) : nullptr;
    if (Metadata) {
      Metadata->Write(Jpeg, true, true, Sidecar);
    } else {
      const std::string Bytes = JpegBytes(Jpeg);
      WriteFileSafely(Sidecar, [&Bytes](TStream& Out) {
        Out.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
      });
    }
    return;
  }
  const TMetadataServices S = MetadataServices();
  // Unlike the reading side, writing raises: a missing EXIF writer or a failed write throws.
  if (!S.WriteExifThumbnail) throw Exception("No EXIF writer for " + FFileName);
  if (!S.WriteExifThumbnail(FFileName, JpegBytes(Jpeg)))
    throw Exception("Cannot write the EXIF thumbnail of " + FFileName);
}

void TImageItem::RebuildExifThumbnail(TImageItem& Item) {
  // Items without metadata, RAW items and files without EXIF are left as they are.
  if (!Item.CarriesMetadata() || Item.IsRaw() || !Item.HasExif()) return;
  const bool LoadHere = Item.FGraphic->IsEmpty();
  if (LoadHere) Item.LoadImage(0);
  struct TRelease {
    TImageItem& I;
    bool Do;
    ~TRelease() {
      if (Do) I.UnloadImage();
    }
  } Release{Item, LoadHere};
  const TDibGraphic& Picture = *Item.FGraphic;
  // An empty picture, or a placeholder for an unreadable file, gives no thumbnail.
  if (Picture.IsEmpty() || !Item.FLoadProblem.empty()) return;
  // Proportional within 160 by 160, in the stored picture's own orientation
  // (the EXIF orientation describes the thumbnail as well).
  const double Scale = std::min(static_cast<double>(kExifThumbnailSide) / Picture.Width(),
                                static_cast<double>(kExifThumbnailSide) / Picture.Height());
  TResizeTransform Resize;
  // For 4000x3000 the scale is min(0.04, 0.0533) = 0.04, giving 160x120. A 100x50 picture gets
  // 1.6, giving 160x80, so small pictures are enlarged here. The max keeps a very thin picture's
  // short side at 1 instead of 0.
  Resize.SetWidth(std::max(1, RoundHalfEven(Picture.Width() * Scale)));
  Resize.SetHeight(std::max(1, RoundHalfEven(Picture.Height() * Scale)));
  Resize.SetInterpolated(true);
  Resize.SetFilter(ifTriangle);
  Resize.SetForceFormat(true);
  Resize.SetFormat(ifTrueColor);
  TJpegGraphic Copy;
  Resize.ApplyOnDest(Picture, Copy);
  Item.WriteExifThumbnail(Copy);
}

// --- The EXIF orientation ---

int TImageItem::NewExifOrientation(int Old, bool Relative, double Angle) {
  // Only the turn-only values 1, 3, 6 and 8 are understood; 0, mirrored values and anything else
  // count as 1.
  if (Old != 1 && Old != 3 && Old != 6 && Old != 8) Old = 1;
  while (Angle > 360) Angle -= 360;
  // Angles above 360 are reduced, while negatives are kept as they are. A fractional angle leaves
  // the orientation unchanged.
  if (Angle != std::trunc(Angle)) return Old;
  const int A = static_cast<int>(std::lround(Angle));
  // In absolute mode the angle alone picks the value, so 90 gives 8 whatever Old was, and any
  // angle other than a quarter, half or three-quarter turn gives 1.
  if (!Relative) {
    if (A == 90 || A == -270) return 8;
    if (A == 180 || A == -180) return 3;
    if (A == 270 || A == -90) return 6;
    return 1;
  }
  // Columns: old value 1, 3, 6, 8.
  const int Column = Old == 1 ? 0 : Old == 3 ? 1 : Old == 6 ? 2 : 3;
  static constexpr int kBy90[4] = {8, 6, 1, 3};
  static constexpr int kBy180[4] = {3, 1, 8, 6};
  static constexpr int kBy270[4] = {6, 8, 3, 1};
  // Example: Old 6 turned by 90 is column 2 of kBy90, giving 1. Angles such as 0, 360 and -450
  // return Old unchanged.
  if (A == 90 || A == -270) return kBy90[Column];
  if (A == 180 || A == -180) return kBy180[Column];
  if (A == 270 || A == -90) return kBy270[Column];
  return Old;
}

// Gives the degrees that turn a thumbnail stored for Old into one for New. For Old 1 and New 6 it
// is kTurn[0][2] = -90; unknown values count as 1.
int TImageItem::ExifOrientationTurn(int Old, int New) {
  const auto Index = [](int V) { return V == 3 ? 1 : V == 6 ? 2 : V == 8 ? 3 : 0; };
  static constexpr int kTurn[4][4] = {
      {0, 180, -90, 90}, {180, 0, 90, -90}, {90, -90, 0, 180}, {-90, 90, 180, 0}};
  return kTurn[Index(Old)][Index(New)];
}

void TImageItem::SetExifOrientation(TImageItem& Item, bool Relative, bool UpdateThumbnails,
                                    double Angle) {
  if (!Item.CarriesMetadata()) return;
  const TMetadataServices S = MetadataServices();
  const std::string File = Item.MetadataFileName();
  // The item must carry metadata, both orientation functions must exist and the metadata file must
  // be present; otherwise nothing happens.
  if (!S.ReadOrientation || !S.WriteOrientation || !FileExists(File)) return;
  int Old = 1;
  // An unreadable or non-turn orientation is taken as 1.
  if (!S.ReadOrientation(File, Old) || (Old != 1 && Old != 3 && Old != 6 && Old != 8)) Old = 1;
  const int New = NewExifOrientation(Old, Relative, Angle);
  if (!S.WriteOrientation(File, New))
    throw Exception("Cannot write the EXIF orientation of " + File);
  // The thumbnails are touched only when asked for and when the value changed.
  if (!UpdateThumbnails || New == Old) return;
  TJpegGraphic Thumb;
  if (!Item.ReadEmbeddedThumbnail(Thumb) || Thumb.Width() <= 0 || Thumb.Height() <= 0) return;
  // The embedded thumbnail is turned by the difference between the two values and written back,
  // into EXIF or the sidecar.
  Rotate(Thumb, ExifOrientationTurn(Old, New));
  Item.WriteExifThumbnail(Thumb);
  // The item's own thumbnail stands upright.
  Rotate(Thumb, New == 3 ? 180 : New == 6 ? 90 : New == 8 ? -90 : 0);
  // Cleared first so that no bytes of the old thumbnail remain after the save.
  Item.FThumbStream.Clear();
  Thumb.SaveToStream(Item.FThumbStream);
  Item.UpdateFileInfo(false);
}

}  // namespace vev
