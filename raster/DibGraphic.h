// The format-independent raster image: pixels in one of six formats, rows laid
// out bottom-up as in a device-independent bitmap, a palette for the indexed
// formats. Every file format class derives from it and fills it with NewImage.
#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Graphic.h"
#include "platform/Stream.h"
#include "raster/Palettes.h"
#include "raster/RasterRoutines.h"
#include "raster/RgbToPaletteConverter.h"

namespace vev {

class TDibGraphic;
class TIcon;
class TQuantizeThread;

// The 40-byte information header of a device-independent bitmap.
struct TBitmapInfoHeader {
  uint32_t biSize = 0;
  int32_t biWidth = 0;
  int32_t biHeight = 0;  // positive: rows stored bottom-up
  uint16_t biPlanes = 0;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};
static_assert(sizeof(TBitmapInfoHeader) == 40, "DIB header layout");

// Inches per metre: pixels per metre = dpi * this.
constexpr double kInchesPerMetre = 39.370078740157480317;

// A class of raster images: its name and how to make one (the registry and
// multi-image loading create objects through it).
struct TDibGraphicClass {
  std::string Name;
  std::unique_ptr<TDibGraphic> (*Create)();
};

// Returns the class record of T (one per T for the process).
template <class T>
const TDibGraphicClass* DibGraphicClassOf() {
  static const TDibGraphicClass Info{
      T().ClassName(), []() -> std::unique_ptr<TDibGraphic> { return std::make_unique<T>(); }};
  return &Info;
}

// Supplies image Index (from 1) of a multi-image save; sets FreeIt when the
// caller must free the returned image.
using TGetImageFunc = std::function<TDibGraphic*(int Index, bool& FreeIt)>;

class TDibGraphic : public TGraphic, private TCanvasSurface {
 public:
  TDibGraphic();
  ~TDibGraphic() override;
  TDibGraphic(const TDibGraphic&) = delete;
  TDibGraphic& operator=(const TDibGraphic&) = delete;

  std::string ClassName() const override { return "TDibGraphic"; }
  // A new, empty object of this object's own class.
  virtual std::unique_ptr<TDibGraphic> NewInstance() const {
    return std::make_unique<TDibGraphic>();
  }

  // --- Operations format classes override ---

  // Tests the signature at the stream's position, leaving the position unchanged.
  virtual bool CanLoadFromStream(TStream& Stream);
  // Number of images in a multi-image stream.
  virtual int GetImageCount(TStream& Stream);
  // Decodes image ImageIndex (from 1) into the object.
  virtual void ReadImage(TStream& Stream, int ImageIndex);
  // Writes the object as a further image of a multi-image stream.
  virtual void AppendToStream(TStream& Stream);
  // Writes Count images: Assign(GetImage(i)), then SaveToStream for the first
  // and AppendToStream for the others.
  virtual void SaveImagesToStream(TStream& Stream, int Count, const TGetImageFunc& GetImage);
  // (Re)creates the raster; the only way to give an image a size. Palette may
  // be absent (the format's default palette); a dpi of 0 stands for the
  // display's resolution. A failure leaves the image empty.
  virtual void NewImage(int Width, int Height, TImageFormat ImageFormat, const TLogPalette* Palette,
                        int HorizontalDpi, int VerticalDpi);

  // --- The platform graphic ---

  void Assign(const TPersistent* Source) override;
  // Dest a raster: Dest.Assign(this); a bitmap: 24 bits of the image drawn;
  // an icon (TIcon): the icon file the class registered for "ICO" writes of
  // a copy of this image (its errors pass on; the icon is then unchanged).
  void AssignTo(TPersistent* Dest) const override;
  void Draw(TCanvas& Canvas, const TRect& Rect) const override;
  bool GetEmpty() const override { return !FBits; }
  int GetWidth() const override { return FHeader.biWidth; }
  int GetHeight() const override { return FHeader.biHeight; }
  // Always fail: "Dimensions must be change with the NewImage method".
  void SetWidth(int Value) override;
  void SetHeight(int Value) override;
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;
  void LoadFromClipboardFormat(uint16_t Format, const TBitmap* Data) override;
  void SaveToClipboardFormat(uint16_t& Format, TBitmap& Data) const override;

  // --- Raster and pixels ---

  // Frees the raster, palette converter and canvas; the image becomes empty.
  void ReleaseImage();
  bool IsEmpty() const { return !FBits; }

  TImageFormat ImageFormat() const { return FImageFormat; }
  int BytesPerLine() const { return FBytesPerLine; }
  uint8_t* Bits() { return FBits.get(); }
  const uint8_t* Bits() const { return FBits.get(); }
  // Height * BytesPerLine: the whole pixel buffer.
  size_t ImageSize() const { return static_cast<size_t>(FHeader.biSizeImage); }
  const TBitmapInfoHeader& Header() const { return FHeader; }
  // The colour table as stored in a DIB (blue, green, red, reserved).
  const TRGBQuad* ColorTable() const { return FColorTable; }

  // Start of row Y counted from the top; Y is not range-tested (debug builds assert).
  uint8_t* ScanLine(int Y) {
    assert(FBits && Y >= 0 && Y < FHeader.biHeight);
    return FBits.get() +
           static_cast<size_t>(FHeader.biHeight - 1 - Y) * static_cast<size_t>(FBytesPerLine);
  }
  const uint8_t* ScanLine(int Y) const { return const_cast<TDibGraphic*>(this)->ScanLine(Y); }

  // Colour value (0x00RRGGBB) of a pixel: the stored bytes of true colour, the
  // palette entry of the stored index otherwise.
  TColorValue GetPixel(int X, int Y) const;
  // True colour stores the colour; indexed formats the nearest palette index.
  void SetPixel(int X, int Y, TColorValue Color);
  // Indexed formats only ("The image does not have a palette" otherwise); the
  // index must be below the format's number of colours.
  int GetPixelIndex(int X, int Y) const;
  void SetPixelIndex(int X, int Y, int Index);
  // Every pixel to Color (row 0 pixel by pixel, then row 0 copied); nothing when empty.
  void FillWithColor(TColorValue Color);

  const TLogPalette& LogPalette() const { return FLogPalette; }
  // Nearest palette index of a colour (indexed formats; 0 for true colour).
  uint16_t NearestIndex(TColorValue Color) const;

  uint16_t HorizontalDpi() const;
  uint16_t VerticalDpi() const;
  void SetHorizontalDpi(uint16_t Value);
  void SetVerticalDpi(uint16_t Value);

  TCanvas& Canvas();

  // --- Loading several images ---

  int ImageToLoad() const { return FImageToLoad; }
  void SetImageToLoad(int Value) { FImageToLoad = Value; }
  bool LoadAllImages() const { return FLoadAllImages; }
  void SetLoadAllImages(bool Value) { FLoadAllImages = Value; }
  const std::vector<std::unique_ptr<TDibGraphic>>& Frames() const { return FFrames; }
  int FrameCount() const { return static_cast<int>(FFrames.size()); }
  int CurrentFrame() const { return FCurrentFrame; }
  // Copies frame Index (from 1) into the object; Format("Frame %d does not exist")
  // outside 1..count.
  void SelectFrame(int Index);
  void FreeFrames();

  // --- Transparency ---

  // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right pixel, 4 TransparentColor.
  uint8_t TransparentPixel() const { return FTransparentPixel; }
  void SetTransparentPixel(uint8_t Value) { FTransparentPixel = Value; }
  TColorValue TransparentColor() const { return FTransparentColor; }
  void SetTransparentColor(TColorValue Value) { FTransparentColor = Value; }

  // --- Display palette of a true-colour image ---

  // Starts the background palette build once for a true-colour image without a
  // display palette (Draw does this on displays that work with a palette).
  void StartQuantizer();
  // Waits for a running palette build.
  void WaitForQuantizer();
  bool HasDisplayPalette() const { return FHasDisplayPalette.load(); }
  // The palette the background build chose (zeroed until it has finished).
  TLogPalette DisplayPalette() const;

  TProgressEvent OnProgress;

 protected:
  // Reports loading and saving progress through OnProgress.
  void Progress(int64_t Current, int64_t Min, int64_t Max);
  uint8_t FLastPercent = 255;

 private:
  friend class TQuantizeThread;

  int SurfaceWidth() const override { return GetWidth(); }
  int SurfaceHeight() const override { return GetHeight(); }
  uint8_t* SurfaceRow24(int Y) override;
  TColor ReadPixel(int X, int Y) const override;
  void WritePixel(int X, int Y, TColor Color) override;

  void AssignRaster(const TDibGraphic& Source);
  void AssignToIcon(TIcon& Icon) const;
  void AssignBitmap(const TBitmap& Bitmap);
  void AssignGraphic(const TGraphic& Graphic);
  void AssignFrames(const TDibGraphic& Source);
  void StopQuantizer();
  // Blue, green, red bytes of source row Y at the given columns (for Draw).
  void ReadRowBgr(int Y, const int* SrcX, int Count, uint8_t* Out) const;
  TColorValue DrawTransparentColor() const;
  // The palette build's result, published by the worker thread.
  void SetDisplayPalette(const TLogPalette& Palette);

  struct FreeDeleter {
    void operator()(uint8_t* P) const { std::free(P); }
  };
  using TPixelReader = uint32_t (*)(const uint8_t* Row, int X);
  using TPixelWriter = void (*)(uint8_t* Row, int X, uint32_t Value);

  std::unique_ptr<uint8_t, FreeDeleter> FBits;
  TImageFormat FImageFormat = ifTrueColor;
  TBitmapInfoHeader FHeader;
  TRGBQuad FColorTable[256] = {};
  TLogPalette FLogPalette;
  int FBytesPerLine = 0;
  std::unique_ptr<TCanvas> FCanvas;
  int FImageToLoad = 1;
  bool FLoadAllImages = false;
  std::vector<std::unique_ptr<TDibGraphic>> FFrames;
  int FCurrentFrame = -1;
  TPixelReader FPixelReader = nullptr;
  TPixelWriter FPixelWriter = nullptr;
  mutable std::unique_ptr<TRgbToPaletteConverter> FConverter;
  uint8_t FTransparentPixel = 2;
  TColorValue FTransparentColor = 0xFFFFFF;

  // Display palette of a true-colour image, built by the quantiser thread.
  mutable std::mutex FDisplayPaletteLock;
  TLogPalette FDisplayPalette;
  std::atomic<bool> FHasDisplayPalette{false};
  bool FQuantizerStarted = false;
  std::unique_ptr<TQuantizeThread> FQuantizer;
};

}  // namespace vev
