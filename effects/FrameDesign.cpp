#include "effects/FrameDesign.h"

#include "platform/Translation.h"

namespace vev {

const TMetaClass& TFrameDesign::StaticClass() {
  using T = TFrameDesign;
  static const TMetaClass Class =
      TClassDecl<T, TXOMObject>("TFrameDesign")
          .Prop("FrameName", &T::FrameName, &T::SetFrameName)
          .Prop("FramingStyle", &T::FramingStyle, &T::SetFramingStyle, {"frFit", "frAdditive"})
          .Prop("Category", &T::Category, &T::SetCategory)
          .Prop("Captions", &T::Captions);
  return Class;
}

TFrameDesign::TFrameDesign()
    : FFrameName(Translate("(new frame)")),
      FCaptions(std::make_unique<TImageCaptions>(this, "Captions")) {}

TFrameDesign::~TFrameDesign() = default;

void TFrameDesign::SetDesignGUID(const std::string& GUID) {
  SetGUID(GUID);
  FCaptions->SetGUID(GUID);
}

}  // namespace vev
