/*
 * Creates and owns the six process-wide rating objects and registers their properties with the
 * metaclass system. GOwnedRatings owns the objects, while GRatings hands out plain pointers to
 * them in the same order. FinalizeRatings clears both together.
 */
#include "services/catalog/RatingObject.h"

#include <memory>

#include "platform/Translation.h"

namespace vev {

const TMetaClass& TRatingObject::StaticClass() {
  using T = TRatingObject;
  // Built once, on the first call, with Value, Caption and PhotoCount exposed through their
  // getters and setters.
  static const TMetaClass Class = TClassDecl<T, TXOMObject>("TRatingObject")
                                      .Prop("Value", &T::Value, &T::SetValue)
                                      .Prop("Caption", &T::Caption, &T::SetCaption)
                                      .Prop("PhotoCount", &T::PhotoCount, &T::SetPhotoCount);
  return Class;
}

void TRatingObject::SetValue(int32_t V) {
  FValue = V;
  // The GUID follows the value, so 3 gives "{3}".
  SetGUID("{" + std::to_string(V) + "}");
}

namespace {
std::vector<std::unique_ptr<TRatingObject>> GOwnedRatings;
std::vector<TRatingObject*> GRatings;
}  // namespace

const std::vector<TRatingObject*>& RatingObjects() {
  return GRatings;
}

void InitializeRatings() {
  // A second call keeps the existing objects.
  if (!GRatings.empty()) return;
  const char* const kCaptions[] = {"(none)",      "One Star",   "Two Stars",
                                   "Three Stars", "Four Stars", "Five Stars"};
  for (int Value = 0; Value < 6; ++Value) {
    auto Rating = std::make_unique<TRatingObject>();
    Rating->SetValue(Value);
    // Captions are translated once, at start-up, and are not updated afterwards.
    Rating->SetCaption(Translate(kCaptions[Value]));
    GRatings.push_back(Rating.get());
    GOwnedRatings.push_back(std::move(Rating));
  }
}

void FinalizeRatings() {
  // GRatings is cleared before the owners, so it never holds pointers to freed objects.
  GRatings.clear();
  GOwnedRatings.clear();
}

}  // namespace vev
