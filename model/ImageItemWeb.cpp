// The image item's pictures for web pages: a thumbnail file and a resized copy.
#include <algorithm>
#include <cmath>

#include "formats/JpegGraphic.h"
#include "model/HTMLTemplate.h"
#include "model/ImageItem.h"
#include "model/Options.h"
#include "model/ResizeSettings.h"
#include "model/WebFileNames.h"
#include "raster/ResizeTransform.h"

namespace vev {

namespace {

// The box a web copy gets when its settings ask for the thumbnail size: the picture is fitted
// proportionally into 480 by 480.
constexpr int kWebCopySide = 480;
// Gap in pixels between the overlay and the thumbnail's bottom-right corner.
constexpr int kOverlayMargin = 5;

// Unloads the item's picture at the end when it was loaded for the output.
struct TLoadedForOutput {
  TImageItem& Item;
  bool Loaded;
  // Loaded records whether the picture was empty on entry, so only a picture loaded here is
  // unloaded again.
  explicit TLoadedForOutput(TImageItem& I) : Item(I), Loaded(I.Graphic()->IsEmpty()) {
    if (Loaded) Item.LoadImage(0);
    // A placeholder is no picture to publish.
    if (!Item.LoadProblem().empty()) {
      const std::string Problem = Item.FileName() + ": " + Item.LoadProblem();
      if (Loaded) Item.UnloadImage();
      throw Exception(Problem);
    }
  }
  ~TLoadedForOutput() {
    if (Loaded) Item.UnloadImage();
  }
  // Not copyable, so that the picture is unloaded at most once.
  TLoadedForOutput(const TLoadedForOutput&) = delete;
  TLoadedForOutput& operator=(const TLoadedForOutput&) = delete;
};

void NewCanvas(TDibGraphic& Canvas, int Width, int Height, TColorValue Colour,
               const TDibGraphic& Like) {
  // True colour at Like's resolution, so the output keeps the source's DPI.
  Canvas.NewImage(Width, Height, ifTrueColor, nullptr, Like.HorizontalDpi(), Like.VerticalDpi());
  Canvas.FillWithColor(Colour);
}

void Stretch(const TDibGraphic& Source, int Width, int Height, TDibGraphic& Dest) {
  TResizeTransform Resize;
  // Stretched to exactly Width by Height without keeping proportions; each side is at least 1.
  Resize.SetWidth(std::max(Width, 1));
  Resize.SetHeight(std::max(Height, 1));
  Resize.SetForceFormat(true);
  Resize.SetFormat(ifTrueColor);
  Resize.ApplyOnDest(Source, Dest);
}

// Copies Picture onto Canvas with its top left at (Left, Top); pixels of
// the colour Transparent are left out when Keyed.
void Draw(TDibGraphic& Canvas, const TDibGraphic& Picture, int Left, int Top, bool Keyed = false,
          TColorValue Transparent = 0) {
  for (int Y = 0; Y < Picture.Height(); ++Y)
    for (int X = 0; X < Picture.Width(); ++X) {
      const int Cx = Left + X, Cy = Top + Y;
      // Pixels outside the canvas are skipped, so Left or Top may be negative or run past the
      // edge.
      if (Cx < 0 || Cy < 0 || Cx >= Canvas.Width() || Cy >= Canvas.Height()) continue;
      // The top byte is masked off, so the transparent colour is matched on red, green and blue
      // alone.
      const TColorValue C = Picture.GetPixel(X, Y) & 0xFFFFFF;
      if (Keyed && C == Transparent) continue;
      Canvas.SetPixel(Cx, Cy, C);
    }
}

void DrawCentred(TDibGraphic& Canvas, const TDibGraphic& Picture) {
  // The offsets are integer halves: a 320-wide picture on a 480-wide canvas starts at 80. A larger
  // picture gets a negative offset and is clipped by Draw.
  Draw(Canvas, Picture, (Canvas.Width() - Picture.Width()) / 2,
       (Canvas.Height() - Picture.Height()) / 2);
}

// Runs the effect lists on the web copy, through an item that names the
// copy's file: a file effect of a list never touches the item's own file.
void RunWebEffects(TDibGraphic& Canvas, const std::string& FileName,
                   const TPublishedObject* Effects, const TPublishedObject* BatchEffects) {
  // Without effect lists the canvas is left untouched, and no template parts are needed.
  if (!Effects && !BatchEffects) return;
  const THTMLTemplateParts Parts = HTMLTemplateParts();
  if (!Parts.RunEffectObjects) throw Exception("Effect lists are not available for web copies");
  TImageItem Work;
  Work.SetFileName(FileName);
  auto Copy = std::make_unique<TJpegGraphic>();
  Copy->Assign(&Canvas);
  Work.ReplaceGraphic(std::move(Copy));
  // Effects run before BatchEffects, both on the same working item, and the result replaces the
  // canvas.
  for (const TPublishedObject* List : {Effects, BatchEffects})
    if (List) Parts.RunEffectObjects(*List, Work);
  Canvas.Assign(Work.Graphic());
}

}  // namespace

void TImageItem::WriteWebThumbnail(const std::string& Folder, const TFrameDesign* FrameDesign,
                                   std::string& FileName, const TDibGraphic* Overlay,
                                   TColorValue BackgroundColour, bool AutoRotate, bool Unique,
                                   bool Square, const TDibGraphic* BackgroundPicture,
                                   const TResizeSettings& ResizeSettings, std::string& SizeText) {
  (void)FrameDesign;  // no frame designs yet
  // The name is set before the picture is loaded, so the caller has it even when loading raises.
  FileName = WebThumbnailFileName(Folder, FFileName, Unique);
  const TLoadedForOutput Loaded(*this);
  TResizeSettings Settings;
  // Only width, height, interpolation, filter and format are taken over. A width below 1 means the
  // item's thumbnail size.
  Settings.SetWidth(ResizeSettings.Width() < 1 ? GetThumbSize() : ResizeSettings.Width());
  Settings.SetHeight(ResizeSettings.Height());
  Settings.SetInterpolated(ResizeSettings.Interpolated());
  Settings.SetFilter(ResizeSettings.Filter());
  Settings.SetFormat(ResizeSettings.Format());
  TMemoryStream Stream;
  // RAW items are not auto-rotated.
  RenderThumbnail(*FGraphic, Settings, AutoRotate && !IsRaw(), Square, Stream);
  // An empty stream means RenderThumbnail wrote nothing, as happens for an empty picture.
  if (Stream.Size() == 0) throw Exception("No thumbnail of " + FFileName);
  Stream.SetPosition(0);
  TJpegGraphic Thumb;
  Thumb.LoadFromStream(Stream);

  TJpegGraphic Canvas;
  // The canvas has the thumbnail's size. The background picture is stretched to it before the
  // thumbnail is centred on top.
  NewCanvas(Canvas, Thumb.Width(), Thumb.Height(), BackgroundColour, Thumb);
  if (BackgroundPicture && !BackgroundPicture->IsEmpty()) {
    TDibGraphic Stretched;
    Stretch(*BackgroundPicture, Canvas.Width(), Canvas.Height(), Stretched);
    Draw(Canvas, Stretched, 0, 0);
  }
  DrawCentred(Canvas, Thumb);
  // The overlay sits kOverlayMargin pixels in from the bottom right, and the colour of its
  // bottom-left pixel becomes transparent. A 20x20 overlay on a 160x120 canvas goes at (135, 95).
  if (Overlay && !Overlay->IsEmpty())
    Draw(Canvas, *Overlay, Canvas.Width() - Overlay->Width() - kOverlayMargin,
         Canvas.Height() - Overlay->Height() - kOverlayMargin, true,
         Overlay->GetPixel(0, Overlay->Height() - 1) & 0xFFFFFF);
  SizeText = std::to_string(Canvas.Width()) + "x" + std::to_string(Canvas.Height());
  const TOptions* Options = GetModelOptions();
  // JPEG sources are saved at quality 100; others use the options' JPEG quality, or 85 without
  // options.
  const int Quality = IsJpeg() ? 100 : Options ? Options->JPGQuality() : 85;
  Canvas.SetProgressive(false);
  SaveGraphic(Canvas, "", TTiffCompression::tcNone, false, 3, Quality, false, false, FileName);
}

void TImageItem::WriteWebCopy(const std::string& Folder, const TFrameDesign* FrameDesign,
                              std::string& FileName, TColorValue BackgroundColour, bool AutoRotate,
                              bool Unique, const TResizeSettings& ResizeSettings,
                              std::string& SizeText, const TPublishedObject* Effects,
                              const std::string& ProfileName, const std::string& Caption,
                              const TPublishedObject* BatchEffects) {
  (void)FrameDesign;  // no frame designs yet
  // These requests raise before the file name is set or anything is loaded.
  if (!ProfileName.empty()) throw Exception("Colour profiles are not available for web copies yet");
  if (!Caption.empty()) throw Exception("Captions are not available for web copies yet");
  FileName = WebCopyFileName(Folder, FFileName, Unique);
  const TLoadedForOutput Loaded(*this);

  // A working item on the same file holds the copy, so that it turns as the file says.
  TImageItem Work;
  Work.SetFileName(FFileName);
  auto Copy = std::make_unique<TJpegGraphic>();
  Copy->Assign(FGraphic.get());
  Work.ReplaceGraphic(std::move(Copy));
  // Without AutoRotate, and for RAW items, the copy keeps the picture as stored.
  if (AutoRotate && !IsRaw()) Work.RotateByOrientation(false, -1, true, false);
  const TDibGraphic& Picture = *Work.Graphic();

  int BoxW = ResizeSettings.Width(), BoxH = ResizeSettings.Height();
  bool Proportional = ResizeSettings.Proportional();
  // The thumbnail-size sentinel becomes a 480 square box fitted proportionally. The own-size
  // sentinel, or any width below 1, takes the picture's own size.
  if (BoxW == TResizeSettings::kThumbnailSize) {
    BoxW = BoxH = kWebCopySide;
    Proportional = true;
  } else if (BoxW == TResizeSettings::kOwnSize || BoxW < 1) {
    BoxW = Picture.Width();
    BoxH = Picture.Height();
  }
  if (BoxH < 1)
    BoxH = static_cast<int>(std::lround(Picture.Height() * BoxW / double(Picture.Width())));
  int W = BoxW, H = BoxH;
  if (Proportional) {
    // The smaller of the two scales fits the whole picture in the box: 3000x2000 in 480x480 scales
    // by 0.16 to 480x320.
    const double Scale = std::min(BoxW / double(Picture.Width()), BoxH / double(Picture.Height()));
    W = std::max(1, static_cast<int>(std::lround(Picture.Width() * Scale)));
    H = std::max(1, static_cast<int>(std::lround(Picture.Height() * Scale)));
  }
  TJpegGraphic Resized;
  // At the target size the picture is copied as it is, without resampling.
  if (W == Picture.Width() && H == Picture.Height()) {
    Resized.Assign(&Picture);
  } else {
    TResizeTransform Resize;
    Resize.SetWidth(W);
    Resize.SetHeight(H);
    Resize.SetInterpolated(ResizeSettings.Interpolated());
    Resize.SetFilter(ResizeSettings.Filter());
    Resize.SetForceFormat(true);
    Resize.SetFormat(ifTrueColor);
    Resize.ApplyOnDest(Picture, Resized);
  }
  TJpegGraphic Canvas;
  // A picture smaller than the box in either direction is centred on a background-coloured canvas
  // of the box's size: 480x320 in 480x480 gets 80-pixel bands above and below.
  if (W < BoxW || H < BoxH) {
    NewCanvas(Canvas, BoxW, BoxH, BackgroundColour, Picture);
    DrawCentred(Canvas, Resized);
  } else {
    Canvas.Assign(&Resized);
  }
  // Effects see the padded canvas, and SizeText reports their result.
  RunWebEffects(Canvas, FileName, Effects, BatchEffects);
  SizeText = std::to_string(Canvas.Width()) + "x" + std::to_string(Canvas.Height());
  const TOptions* Options = GetModelOptions();
  const int Quality = IsJpeg() ? 100 : Options ? Options->JPGQuality() : 85;
  Canvas.SetProgressive(false);
  SaveGraphic(Canvas, "", TTiffCompression::tcNone, false, 3, Quality, false, false, FileName);
}

}  // namespace vev
