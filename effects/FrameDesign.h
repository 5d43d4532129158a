// A frame design: a named recipe for putting a picture into a frame, a stack
// of frame layers (Framer.h) drawn in order, each framing the result of the
// ones before it, with the captions written onto the framed picture.
// Designs are stored in model files (TFrameDesignModel).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "effects/Framer.h"
#include "effects/ImageCaption.h"
#include "model/core/XOMObject.h"
#include "platform/Bitmap.h"

namespace vev {

class TImageItem;

// frFit: the framed result is scaled back to the picture's size; frAdditive:
// the frame adds to the size.
enum TFramingStyle : uint8_t { frFit = 0, frAdditive = 1 };

class TFrameDesign : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  // Named with the translation of "(new frame)".
  TFrameDesign();
  ~TFrameDesign() override;

  const std::string& FrameName() const { return FFrameName; }
  void SetFrameName(const std::string& V) { FFrameName = V; }
  TFramingStyle FramingStyle() const { return FFramingStyle; }
  void SetFramingStyle(TFramingStyle V) { FFramingStyle = V; }
  TFramers* Framers() const { return FFramers.get(); }
  const std::string& Category() const { return FCategory; }
  void SetCategory(const std::string& V) { FCategory = V; }
  TImageCaptions* Captions() const { return FCaptions.get(); }

  // A new layer at the end, named with the translation of "(new frame layer)".
  TFramer* AddFramer() { return FFramers->AddFramer(); }

  // The design's identity and the owner identity of its collections.
  void SetDesignGUID(const std::string& GUID);

 private:
  std::string FFrameName;
  TFramingStyle FFramingStyle = frFit;
  std::unique_ptr<TFramers> FFramers;
  std::string FCategory;
  std::unique_ptr<TImageCaptions> FCaptions;
};

// A list of designs.
class TFrameDesigns : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  explicit TFrameDesigns(TPersistent* Owner = nullptr, const std::string& Name = "Designs");

  TFrameDesign* Design(int Index) const { return static_cast<TFrameDesign*>(GetItem(Index)); }
  TFrameDesign* AddDesign() { return static_cast<TFrameDesign*>(AddObject()); }
  // The first design named Name (compared without regard to case), or nullptr.
  TFrameDesign* FindByName(const std::string& Name) const;
};

// A model file holding frame designs.
class TFrameDesignModel : public TXOMModel {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TFrameDesignModel();
  ~TFrameDesignModel() override;
  TFrameDesigns* Designs() const { return FDesigns.get(); }

 private:
  std::unique_ptr<TFrameDesigns> FDesigns;
};

// Output := Picture with the layers applied in order (each framing the
// result of the ones before it); with frFit the result is scaled back to
// Picture's width (landscape) or height, keeping its proportions.
void RenderFramers(const TFramers& Layers, const TGraphic& Picture, TBitmap& Output,
                   TFramingStyle FramingStyle);
// Output := the framed picture with the design's captions. With an item the
// captions' tags are filled from the item's data.
void RenderFrameDesign(const TFrameDesign& Design, const TGraphic& Picture, TBitmap& Output,
                       const TImageItem* Item);

}  // namespace vev
