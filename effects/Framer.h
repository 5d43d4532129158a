// A frame layer: one border around a picture, of a chosen shape, filled with
// a colour, a tiled texture or an effect version of the picture, with an
// optional soft drop shadow. A design (FrameDesign.h) stacks layers; each
// layer frames the result of the layers before it.
//
// The texture and the custom mask are kept as the bytes of a picture file
// with its extension (the stored blocks "FrameTextureStream" and
// "CustomMaskStream"); the decoded pictures follow the bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/PictureObject.h"
#include "model/core/XOMObject.h"
#include "platform/Bitmap.h"
#include "platform/Graphic.h"

namespace vev {

class TEffectObject;

enum TFrameStyle : uint8_t {
  fsRectangle = 0,
  fsRoundedRectangle,
  fsSquare,
  fsRoundedSquare,
  fsCircle,
  fsEllipse,
  fsCustomMask
};
enum TFillStyle : uint8_t { ffsSolid = 0, ffsTexture, ffsEffect };
enum TFrameUnit : uint8_t { fuPixels = 0, fuPercent };
enum TWindDirection : uint8_t { wdCenter = 0, wdN, wdE, wdS, wdW, wdNE, wdSE, wdSW, wdNW };
enum TShadowPosition : uint8_t { spOuter = 0, spInner };

// A colour value that stands for a colour taken from the picture.
constexpr TColor kAutomaticColor = 16711162;  // 0xFEFDFA

class TFramer : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TFramer();
  ~TFramer() override;

  const std::string& FramerName() const { return FFramerName; }
  void SetFramerName(const std::string& V) { FFramerName = V; }
  TColor FrameColor() const { return FFrameColor; }
  void SetFrameColor(TColor V) { FFrameColor = V; }
  TFrameStyle FrameStyle() const { return FFrameStyle; }
  void SetFrameStyle(TFrameStyle V) { FFrameStyle = V; }
  TFillStyle FrameFillStyle() const { return FFrameFillStyle; }
  void SetFrameFillStyle(TFillStyle V) { FFrameFillStyle = V; }
  // The decoded texture; empty when there are no bytes or they cannot be read.
  TPictureObject* FrameTexture() const { return FFrameTexture.get(); }
  double FrameSize() const { return FFrameSize; }
  void SetFrameSize(double V) { FFrameSize = V; }
  TFrameUnit FrameUnit() const { return FFrameUnit; }
  void SetFrameUnit(TFrameUnit V) { FFrameUnit = V; }
  bool TransparantFrame() const { return FTransparantFrame; }
  void SetTransparantFrame(bool V) { FTransparantFrame = V; }
  bool DropShadow() const { return FDropShadow; }
  void SetDropShadow(bool V) { FDropShadow = V; }
  TColor ShadowColor() const { return FShadowColor; }
  void SetShadowColor(TColor V) { FShadowColor = V; }
  TColor ShadowBackColor() const { return FShadowBackColor; }
  void SetShadowBackColor(TColor V) { FShadowBackColor = V; }
  int32_t ShadowSize() const { return FShadowSize; }
  void SetShadowSize(int32_t V) { FShadowSize = V; }
  TFrameUnit ShadowUnit() const { return FShadowUnit; }
  void SetShadowUnit(TFrameUnit V) { FShadowUnit = V; }
  TWindDirection ShadowDirection() const { return FShadowDirection; }
  void SetShadowDirection(TWindDirection V) { FShadowDirection = V; }
  TShadowPosition ShadowPosition() const { return FShadowPosition; }
  void SetShadowPosition(TShadowPosition V) { FShadowPosition = V; }
  TPictureObject* CustomMask() const { return FCustomMask.get(); }
  // The effect of ffsEffect (gray, value 3, for a new layer).
  TEffectObject* Effect() const { return FEffect.get(); }
  const std::string& CustomMaskExt() const { return FCustomMaskExt; }
  void SetCustomMaskExt(const std::string& V);
  const std::string& FrameTextureExt() const { return FFrameTextureExt; }
  void SetFrameTextureExt(const std::string& V);

  // The stored picture files. Setting them decodes the picture anew.
  const std::vector<uint8_t>& FrameTextureData() const { return FFrameTextureData; }
  void SetFrameTexture(std::vector<uint8_t> Bytes, const std::string& Extension);
  const std::vector<uint8_t>& CustomMaskData() const { return FCustomMaskData; }
  void SetCustomMask(std::vector<uint8_t> Bytes, const std::string& Extension);
  // The bytes of FileName with its extension; a file that cannot be read
  // leaves no texture (or mask) and gives a warning.
  void LoadFrameTexture(const std::string& FileName);
  void LoadCustomMask(const std::string& FileName);

  // Also copies the stored picture bytes.
  void AssignObject(const TPersistent* Source) override;

  void WriteTextureStream(TStream& Stream) const;
  void ReadTextureStream(TStream& Stream);
  void WriteMaskStream(TStream& Stream) const;
  void ReadMaskStream(TStream& Stream);

 private:
  std::string FFramerName;
  TColor FFrameColor = 8421504;
  TFrameStyle FFrameStyle = fsRectangle;
  TFillStyle FFrameFillStyle = ffsSolid;
  std::unique_ptr<TPictureObject> FFrameTexture;
  double FFrameSize = 0;
  TFrameUnit FFrameUnit = fuPercent;
  bool FTransparantFrame = false;
  bool FDropShadow = false;
  TColor FShadowColor = 8421504;
  TColor FShadowBackColor = clWhite;
  int32_t FShadowSize = 3;
  TFrameUnit FShadowUnit = fuPercent;
  TWindDirection FShadowDirection = wdSE;
  TShadowPosition FShadowPosition = spOuter;
  std::unique_ptr<TPictureObject> FCustomMask;
  std::unique_ptr<TEffectObject> FEffect;
  std::string FCustomMaskExt;
  std::string FFrameTextureExt;
  std::vector<uint8_t> FFrameTextureData;
  std::vector<uint8_t> FCustomMaskData;
};

// The layers of a design, in drawing order.
class TFramers : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  explicit TFramers(TPersistent* Owner = nullptr, const std::string& Name = "Framers");

  TFramer* Framer(int Index) const { return static_cast<TFramer*>(GetItem(Index)); }
  // A new layer at the end, named with the translation of "(new frame layer)".
  TFramer* AddFramer();
};

// Reads a stored picture: Dest := the picture in Stream, read by the format
// the extension (with its dot) names. A stream that cannot be read leaves
// Dest as it was; the result tells whether Dest was replaced.
bool LoadPictureFromStream(TStream& Stream, TBitmap& Dest, const std::string& Extension);

// Applies one layer: Output := Source framed by Layer (Output may be Source).
// AutoColor stands in for automatic colours; Additive lets the border add
// to the picture's size (else it lies within it).
void RenderFramerLayer(const TFramer& Layer, const TBitmap& Source, TBitmap& Output,
                       TColor AutoColor, bool Additive);
// Adds the drop shadow of size D to Image: Output := Image with a shadow of
// colour ShadowColor fading into ShadowBackColor over D pixels, beside the
// picture in Direction (outer), or over its edges (inner). Output may be Image.
void FeatherFrame(const TBitmap& Image, TBitmap& Output, bool Additive, TShadowPosition Position,
                  TWindDirection Direction, TColor ShadowColor, TColor ShadowBackColor, int D);
// Tiles Picture over Canvas from its top-left corner, row after row.
void TilePicture(TBitmap& Canvas, const TBitmap& Picture);
// The colour an automatic shadow back colour takes for the shadow colour C:
// C with its HSV value (0..100) lowered by 30 above 70, else raised by 30.
TColor AutomaticShadowBackColor(TColor C);

}  // namespace vev
