// A frame design: a named recipe for putting a picture into a frame, with the
// captions written onto the framed picture. The frame layers and the
// rendering are added with the picture frames; for now a design holds its
// name, style, category and captions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "effects/ImageCaption.h"
#include "model/core/XOMObject.h"

namespace vev {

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
  const std::string& Category() const { return FCategory; }
  void SetCategory(const std::string& V) { FCategory = V; }
  TImageCaptions* Captions() const { return FCaptions.get(); }

  // The design's identity and the owner identity of its collections.
  void SetDesignGUID(const std::string& GUID);

 private:
  std::string FFrameName;
  TFramingStyle FFramingStyle = frFit;
  std::string FCategory;
  std::unique_ptr<TImageCaptions> FCaptions;
};

}  // namespace vev
