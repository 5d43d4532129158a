// Rendering of one frame layer: the border of the layer's shape in its
// colour, texture or effect fill around (or, for a transparent layer, over)
// the picture, then the drop shadow.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "effects/Blender.h"
#include "effects/EffectList.h"
#include "effects/EffectProcessor.h"
#include "effects/FramerGeometry.h"
#include "model/ImageItem.h"
#include "platform/Translation.h"
#include "platform/Warnings.h"
#include "raster/DibGraphic.h"
#include "raster/ResizeTransform.h"

namespace vev {

namespace {

void Fill(TBitmap& Bitmap, int Width, int Height, TColor Color) {
  Bitmap = TBitmap(Width, Height, TPixelFormat::pf24bit);
  Bitmap.Canvas().Brush.Color = Color;
  Bitmap.Canvas().FillRect(Rect(0, 0, Width, Height));
}

void Copy(const TBitmap& Source, TBitmap& Dest) {
  Dest = TBitmap(Source.Width(), Source.Height(), TPixelFormat::pf24bit);
  for (int Y = 0; Y < Source.Height(); ++Y)
    std::memcpy(Dest.ScanLine(Y), Source.ScanLine(Y), static_cast<size_t>(Source.Width()) * 3);
}

// Picture resized by the raster resize transform (its defaults) to Width x Height.
void Resized(const TBitmap& Picture, int Width, int Height, TBitmap& Dest) {
  if (Picture.Width() == Width && Picture.Height() == Height) return Copy(Picture, Dest);
  TDibGraphic Raster;
  Raster.Assign(&Picture);
  TResizeTransform Resize;
  Resize.SetWidth(Width);
  Resize.SetHeight(Height);
  Resize.Apply(Raster);
  Dest.Assign(&Raster);
  Dest.SetPixelFormat(TPixelFormat::pf24bit);
}

// Effects that work on files or metadata, not on pixels: a frame fill skips them.
bool FillsWithPixels(const TEffectObject& Effect) {
  switch (Effect.Effect()) {
    case efRename:
    case efIPTC:
    case efRemoveExif:
    case efConvertFile:
    case efSave:
    case efLoad:
      return false;
    default:
      return Effect.NeedsImage();
  }
}

// Frames inside frames (a layer whose fill effect is a frame design) nest
// at most this deep; deeper fills keep the picture as it is.
constexpr int kMaxNestedFrames = 4;
thread_local int NestedFrames = 0;

// Picture with the layer's effect applied, through a temporary item and processor.
void EffectVersion(const TFramer& Layer, const TBitmap& Picture, TBitmap& Dest) {
  TEffectObject Effect;
  Effect.AssignObject(Layer.Effect());
  if (!FillsWithPixels(Effect) || NestedFrames >= kMaxNestedFrames) return Copy(Picture, Dest);
  TImageItem Item;
  auto Raster = std::make_unique<TDibGraphic>();
  Raster->Assign(&Picture);
  Item.ReplaceGraphic(std::move(Raster));
  TEffectProcessor Processor;
  ++NestedFrames;
  try {
    Effect.Execute(&Item, &Processor);
  } catch (...) {
    --NestedFrames;
    throw;
  }
  --NestedFrames;
  Dest.Assign(Item.Graphic());
  Dest.SetPixelFormat(TPixelFormat::pf24bit);
}

void Warn(const std::string& Text) {
  ShowWarning(Translate("Picture frames"), Text);
}

// The texture to fill with, or nullptr (the layer's colour then shows).
const TBitmap* Texture(const TFramer& Layer) {
  if (Layer.FrameFillStyle() != ffsTexture) return nullptr;
  if (!Layer.FrameTexture()->Empty()) return &Layer.FrameTexture()->Bitmap();
  if (!Layer.FrameTextureData().empty())
    Warn("The texture of the frame layer \"" + Layer.FramerName() +
         "\" cannot be read; the layer's colour is used");
  return nullptr;
}

// Pixels outside Shape take the texture tiled from the top-left corner.
void TileOutside(TBitmap& Canvas, const TBitmap& Texture, const TShapeRows& Shape) {
  const int Tw = Texture.Width(), Th = Texture.Height();
  for (int Y = 0; Y < Canvas.Height(); ++Y) {
    uint8_t* Row = Canvas.ScanLine(Y);
    const uint8_t* Tex = Texture.ScanLine(Y % Th);
    const auto [First, Last] = Shape.Row(Y);
    for (int X = 0; X < Canvas.Width(); ++X)
      if (X < First || X >= Last) std::memcpy(Row + 3 * X, Tex + 3 * (X % Tw), 3);
  }
}

// Pixels outside Shape take Picture stretched over the whole canvas.
void StretchOutside(TBitmap& Canvas, const TBitmap& Picture, const TShapeRows& Shape) {
  const int W = Canvas.Width(), H = Canvas.Height();
  std::vector<int> Column(static_cast<size_t>(W));
  for (int X = 0; X < W; ++X)
    Column[static_cast<size_t>(X)] = static_cast<int>(int64_t{Picture.Width()} * X / W);
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* Row = Canvas.ScanLine(Y);
    const uint8_t* Src = Picture.ScanLine(static_cast<int>(int64_t{Picture.Height()} * Y / H));
    const auto [First, Last] = Shape.Row(Y);
    for (int X = 0; X < W; ++X)
      if (X < First || X >= Last)
        std::memcpy(Row + 3 * X, Src + 3 * Column[static_cast<size_t>(X)], 3);
  }
}

// Pixels inside Shape take Picture placed with its top-left corner at (Left, Top).
void DrawInside(TBitmap& Canvas, const TBitmap& Picture, int Left, int Top,
                const TShapeRows& Shape) {
  for (int Y = std::max(0, Top); Y < std::min(Canvas.Height(), Top + Picture.Height()); ++Y) {
    auto [First, Last] = Shape.Row(Y);
    First = std::max({First, Left, 0});
    Last = std::min({Last, Left + Picture.Width(), Canvas.Width()});
    if (First < Last)
      std::memcpy(Canvas.ScanLine(Y) + 3 * First, Picture.ScanLine(Y - Top) + 3 * (First - Left),
                  static_cast<size_t>(Last - First) * 3);
  }
}

// The mask of a transparent or custom-mask layer: black where the picture
// shows, the frame colour (or texture) or white where the border lies.
void MakeLayerMask(const TFramer& Layer, const TFrameGeometry& G, const TShapeRows& Shape,
                   TColor Frame, TBitmap& Mask) {
  const bool Custom = Layer.FrameStyle() == fsCustomMask;
  Fill(Mask, G.CanvasWidth, G.CanvasHeight, Layer.TransparantFrame() ? Frame : clWhite);
  if (Layer.TransparantFrame())
    if (const TBitmap* Tex = Texture(Layer)) TilePicture(Mask, *Tex);
  if (!Custom) {
    TBitmap Black;
    Fill(Black, G.CanvasWidth, G.CanvasHeight, clBlack);
    DrawInside(Mask, Black, 0, 0, Shape);
    return;
  }
  if (Layer.CustomMask()->Empty()) {
    // Without a readable mask nothing is covered.
    Warn("The mask of the frame layer \"" + Layer.FramerName() +
         "\" cannot be read; the picture is kept");
    return Fill(Mask, G.CanvasWidth, G.CanvasHeight, clBlack);
  }
  Resized(Layer.CustomMask()->Bitmap(), G.CanvasWidth, G.CanvasHeight, Mask);
}

// Output := Source where Mask is dark, Canvas where every channel of the mask
// is within 13 of white.
void TakeWhereWhite(const TBitmap& Source, const TBitmap& Mask, const TBitmap& Canvas,
                    TBitmap& Output) {
  Copy(Source, Output);
  const int Near = 255 - MulDivRound(255, 5, 100);
  for (int Y = 0; Y < Output.Height(); ++Y) {
    const uint8_t* M = Mask.ScanLine(Y);
    const uint8_t* C = Canvas.ScanLine(Y);
    uint8_t* O = Output.ScanLine(Y);
    for (int X = 0; X < Output.Width(); ++X)
      if (M[3 * X] >= Near && M[3 * X + 1] >= Near && M[3 * X + 2] >= Near)
        std::memcpy(O + 3 * X, C + 3 * X, 3);
  }
}

// The screen blend darkens nothing but is not exact for black layer pixels
// (it rounds down by 1/256): pure black mask pixels take the picture itself.
void KeepWhereBlack(const TBitmap& Source, const TBitmap& Mask, TBitmap& Result) {
  for (int Y = 0; Y < Result.Height(); ++Y) {
    const uint8_t* M = Mask.ScanLine(Y);
    const uint8_t* S = Source.ScanLine(Y);
    uint8_t* O = Result.ScanLine(Y);
    for (int X = 0; X < Result.Width(); ++X)
      if ((M[3 * X] | M[3 * X + 1] | M[3 * X + 2]) == 0) std::memcpy(O + 3 * X, S + 3 * X, 3);
  }
}

// A transparent or custom-mask layer: the picture keeps its size and the
// border is blended over it.
void RenderMaskedLayer(const TFramer& Layer, const TBitmap& Source, const TFrameGeometry& G,
                       const TShapeRows& Shape, TColor Frame, TBitmap& Result) {
  TBitmap Mask, Canvas;
  MakeLayerMask(Layer, G, Shape, Frame, Mask);
  Fill(Canvas, G.CanvasWidth, G.CanvasHeight, Frame);
  const bool Effect = Layer.FrameFillStyle() == ffsEffect;
  if (Layer.TransparantFrame() && Effect) EffectVersion(Layer, Source, Canvas);
  if (!Effect) {
    DrawInside(Canvas, Source, 0, 0, TShapeRows::Whole(Canvas.Width(), Canvas.Height()));
    TBlender Blender;
    Blender.BlendResizedLayer(Canvas, Mask, Frame, Result);
    return KeepWhereBlack(Source, Mask, Result);
  }
  if (Layer.FrameStyle() == fsCustomMask) return TakeWhereWhite(Source, Mask, Canvas, Result);
  DrawInside(Canvas, Source, 0, 0, Shape);
  Result = std::move(Canvas);
}

// Row Y of the border: Texture tiled from the canvas's top-left corner, or
// the frame colour.
class TBorderRows {
 public:
  TBorderRows(int Width, TColor Color, const TBitmap* Texture)
      : FTexture(Texture), FRow(static_cast<size_t>(Width) * 3) {
    const uint8_t Bgr[3] = {GetBValue(Color), GetGValue(Color), GetRValue(Color)};
    for (size_t X = 0; X < FRow.size(); X += 3) std::memcpy(&FRow[X], Bgr, 3);
  }
  const uint8_t* Row(int Y) {
    if (!FTexture) return FRow.data();
    const int Tw = FTexture->Width(), Width = static_cast<int>(FRow.size() / 3);
    const uint8_t* Tex = FTexture->ScanLine(Y % FTexture->Height());
    for (int X = 0; X < Width; X += Tw)
      std::memcpy(&FRow[3 * static_cast<size_t>(X)], Tex,
                  3 * static_cast<size_t>(std::min(Tw, Width - X)));
    return FRow.data();
  }

 private:
  const TBitmap* FTexture;
  std::vector<uint8_t> FRow;
};

// A layer that surrounds the picture: the picture resized into the opening,
// the border in colour, texture or the effect version of the picture.
void RenderBorderLayer(const TFramer& Layer, const TBitmap& Source, const TFrameGeometry& G,
                       const TShapeRows& Shape, TColor Frame, TBitmap& Result) {
  const TRect& In = G.Inner;
  TBitmap Resampled;
  const bool SameSize = Source.Width() == In.Width() && Source.Height() == In.Height();
  if (!SameSize) Resized(Source, In.Width(), In.Height(), Resampled);
  const TBitmap& Picture = SameSize ? Source : Resampled;
  TBitmap Canvas(G.CanvasWidth, G.CanvasHeight, TPixelFormat::pf24bit);
  TBorderRows Border(G.CanvasWidth, Frame, Texture(Layer));
  for (int Y = 0; Y < G.CanvasHeight; ++Y) {
    uint8_t* Row = Canvas.ScanLine(Y);
    const uint8_t* Fill = Border.Row(Y);
    const auto [First, Last] = Shape.Row(Y);
    if (First >= Last) {
      std::memcpy(Row, Fill, 3 * static_cast<size_t>(G.CanvasWidth));
      continue;
    }
    std::memcpy(Row, Fill, 3 * static_cast<size_t>(First));
    std::memcpy(Row + 3 * First, Picture.ScanLine(Y - In.Top) + 3 * (First - In.Left),
                3 * static_cast<size_t>(Last - First));
    std::memcpy(Row + 3 * Last, Fill + 3 * Last, 3 * static_cast<size_t>(G.CanvasWidth - Last));
  }
  if (Layer.FrameFillStyle() == ffsEffect) {
    TBitmap Processed;
    EffectVersion(Layer, Picture, Processed);
    StretchOutside(Canvas, Processed, Shape);
  }
  Result = std::move(Canvas);
}

}  // namespace

void TilePicture(TBitmap& Canvas, const TBitmap& Picture) {
  if (Picture.Width() <= 0 || Picture.Height() <= 0) return;
  TileOutside(Canvas, Picture, TShapeRows::None(Canvas.Height()));
}

void RenderFramerLayer(const TFramer& Layer, const TBitmap& Source, TBitmap& Output,
                       TColor AutoColor, bool Additive) {
  if (Source.Empty()) return Copy(Source, Output);
  const TFrameGeometry G = FrameGeometry(Layer, Source.Width(), Source.Height(), Additive);
  auto Resolve = [AutoColor](TColor C) { return C == kAutomaticColor ? AutoColor : C; };
  const TColor Frame = Resolve(Layer.FrameColor());
  const TColor Shadow = Resolve(Layer.ShadowColor());
  const TColor Back = Layer.ShadowBackColor() == kAutomaticColor ? AutomaticShadowBackColor(Shadow)
                                                                 : Layer.ShadowBackColor();
  const TShapeRows Shape = OpeningShape(Layer.FrameStyle(), G);
  TBitmap Result;
  if (Layer.TransparantFrame() || Layer.FrameStyle() == fsCustomMask)
    RenderMaskedLayer(Layer, Source, G, Shape, Frame, Result);
  else
    RenderBorderLayer(Layer, Source, G, Shape, Frame, Result);
  if (Layer.DropShadow() && G.Shadow > 0)
    FeatherFrame(Result, Result, Additive, Layer.ShadowPosition(), Layer.ShadowDirection(), Shadow,
                 Back, G.Shadow);
  Output = std::move(Result);
}

}  // namespace vev
