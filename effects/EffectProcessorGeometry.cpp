// The processor's geometry operations: rotation (lossless for JPEG files),
// flips, crops and crops to a ratio.
#include <cmath>
#include <string>

#include "effects/EffectProcessor.h"
#include "formats/JpegGraphic.h"
#include "model/ImageModelGlobals.h"
#include "platform/Exception.h"
#include "platform/SafeFile.h"
#include "platform/Translation.h"
#include "raster/GeometryTransforms.h"
#include "raster/GraphicRegistry.h"
#include "raster/RasterRoutines.h"

namespace vev {

namespace {

// The extension is lowercased before the comparison, so ".JPG" also qualifies; only these four
// extensions can take the path that rotates the file's coefficients.
bool IsLosslessJpegName(const std::string& FileName) {
  const std::string Ext = LowerCaseText(ExtractFileExt(FileName));
  return Ext == ".jpg" || Ext == ".jpeg" || Ext == ".jpe" || Ext == ".thm";
}

// std::nearbyint uses the current rounding mode; under the default mode (to nearest, ties to even)
// 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double V) {
  return static_cast<int>(std::nearbyint(V));
}

// Turns the JPEG file's coefficients and writes the file back whole.
void RotateJpegFile(const std::string& FileName, int Degrees, const TProgressEvent& OnProgress) {
  // Any value other than 90 or 180 becomes a 270 turn; Rotate only calls this with 90, 180 or 270.
  const TJpegTransformation Code = Degrees == 90    ? jtRotate90
                                   : Degrees == 180 ? jtRotate180
                                                    : jtRotate270;
  // The whole file is read into memory and transformed, and the result is written back through
  // WriteFileSafely.
  TMemoryStream Source, Dest;
  Source.LoadFromFile(FileName);
  TransformJpeg(Source, Dest, Code, OnProgress);
  WriteFileSafely(FileName, [&Dest](TStream& Out) { Out.WriteBuffer(Dest.Memory(), Dest.Size()); });
}

// The EXIF thumbnail is stored the way the picture is: it turns with it.
void RotateExifThumbnail(TImageItem& Item, int Degrees) {
  TJpegGraphic Thumb;
  // With no embedded thumbnail, or an empty one, nothing is written.
  if (!Item.ReadEmbeddedThumbnail(Thumb) || Thumb.IsEmpty()) return;
  TRotateTransform Turn;
  Turn.SetDegrees(Degrees);
  Turn.Apply(Thumb);
  Item.WriteExifThumbnail(Thumb);
}

}  // namespace

// Only exact matches are mapped: 45, -45 or 450 come back unchanged.
double TEffectProcessor::NormalizeRotation(double Degrees) {
  if (Degrees == -180) return 180;
  if (Degrees == -90) return 270;
  if (Degrees == -270) return 90;
  if (Degrees == -360 || Degrees == 360) return 0;
  return Degrees;
}

void TEffectProcessor::Rotate(TImageItem& Item, bool Lossless, TColor FillColor, double Degrees) {
  Degrees = NormalizeRotation(Degrees);
  // Tested after normalising, so -90 counts as a quarter turn (270).
  const bool Quarter = Degrees == 90 || Degrees == 180 || Degrees == 270;
  if (Lossless && Quarter && IsLosslessJpegName(Item.FileName())) {
    const int Turn = static_cast<int>(Degrees);
    // The raster is reloaded from the rewritten file only when it was in memory before, so an
    // unloaded item stays unloaded.
    const bool WasLoaded = !Item.Graphic()->IsEmpty();
    RotateJpegFile(Item.FileName(), Turn, OnProgress);
    NotifyShell(TShellChange::scUpdated, Item.FileName());
    Item.UpdateFileInfo(false);
    if (WasLoaded) {
      Item.UnloadImage();
      Item.LoadImage(0);
    }
    // On this path OnImageFileChanged fires twice: once after the file is rewritten and once after
    // the thumbnail is rebuilt by OpenFile.
    if (OnImageFileChanged) OnImageFileChanged(&Item);
    // The pixels now stand as the user turned them; the orientation tag keeps
    // describing how to show them, so it stays, and the EXIF thumbnail turns too.
    RotateExifThumbnail(Item, Turn);
    // Without a model the thumbnail is made upright by its EXIF orientation.
    const bool Upright = FModel ? Options().ThumbCreateExifOrientated() : true;
    Item.OpenFile(Item.FileName(), true, Upright, false, 0, Options().ThumbSize());
    if (OnImageFileChanged) OnImageFileChanged(&Item);
  } else {
    // A raster loaded here is unloaded by TRelease when the block ends, also during unwinding, so
    // EffectApplied below sees it unloaded again.
    const bool LoadHere = Item.Graphic()->IsEmpty();
    if (LoadHere) Item.LoadImage(0);
    struct TRelease {
      TImageItem& Item;
      bool Active;
      ~TRelease() {
        if (Active) Item.UnloadImage();
      }
    } Release{Item, LoadHere};
    TRotateTransform Transform;
    Transform.OnProgress = OnProgress;
    Transform.SetDegrees(Degrees);
    // The fill colour is rebuilt from its red, green and blue parts only.
    Transform.SetFillColor(
        RgbValue(GetRValue(FillColor), GetGValue(FillColor), GetBValue(FillColor)));
    Transform.Apply(*Item.Graphic());
  }
  EffectApplied(Item);
}

// With both flags false no transform runs, but EffectApplied still fires; with both true the
// result equals a 180-degree turn.
void TEffectProcessor::Flip(TImageItem& Item, bool Horizontal, bool Vertical) {
  if (Horizontal) {
    TFlipHorizontalTransform Transform;
    Transform.OnProgress = OnProgress;
    Transform.Apply(*Item.Graphic());
  }
  if (Vertical) {
    TFlipVerticalTransform Transform;
    Transform.OnProgress = OnProgress;
    Transform.Apply(*Item.Graphic());
  }
  EffectApplied(Item);
}

void TEffectProcessor::Crop(TImageItem& Item, const TRect& Rect) {
  TCropTransform Transform;
  Transform.OnProgress = OnProgress;
  Transform.SetRectangleMode(true);
  Transform.SetCropLeft(Rect.Left);
  Transform.SetCropTop(Rect.Top);
  Transform.SetCropRight(Rect.Right);
  Transform.SetCropBottom(Rect.Bottom);
  Transform.Apply(*Item.Graphic());
  EffectApplied(Item);
}

// Example for 4000 x 3000 at 3 : 2: X > Y gives Wk 4000 and Hk = round(2666.67) = 2667, which
// fits; Top = round(166.5) = 166 (ties to even), so the result is (0, 166, 4000, 2834).
TRect TEffectProcessor::RatioRectangle(int Width, int Height, bool FollowOrientation, double X,
                                       double Y) {
  const double W = Width, H = Height;
  if (FollowOrientation && Height > Width) std::swap(X, Y);
  int Wk = 0, Hk = 0;
  if (X > Y) {
    Wk = Width;
    Hk = RoundHalfEven(W / X * Y);
    if (Hk > Height) {
      Hk = Height;
      Wk = RoundHalfEven(H / Y * X);
    }
  } else {
    Wk = RoundHalfEven(H / Y * X);
    Hk = Height;
    if (Wk > Width) {
      Wk = Width;
      Hk = RoundHalfEven(W / X * Y);
    }
  }
  const int Left = RoundHalfEven((Width - Wk) / 2.0), Top = RoundHalfEven((Height - Hk) / 2.0);
  // Right and bottom mirror Left and Top, so the kept size can exceed Wk or Hk by one (2668 rows
  // in the example).
  return vev::Rect(Left, Top, Width - Left, Height - Top);
}

void TEffectProcessor::CropToRatio(TImageItem& Item, bool FollowOrientation, double X, double Y) {
  // !(X > 0) also rejects NaN; zero, negative and infinite sides throw as well.
  if (!(X > 0) || !(Y > 0) || !std::isfinite(X) || !std::isfinite(Y))
    throw Exception(Translate("The ratio of a crop must have two positive sides"));
  const TDibGraphic& Raster = *Item.Graphic();
  Crop(Item, RatioRectangle(Raster.Width(), Raster.Height(), FollowOrientation, X, Y));
  // Crop has already fired EffectApplied, so this call fires it a second time.
  EffectApplied(Item);
}

}  // namespace vev
