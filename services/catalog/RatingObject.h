// Ratings of catalogue records: six process-wide rating objects, values 0
// (none) to 5 stars, each identified by "{" + value + "}".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/core/XOMObject.h"

namespace vev {

class TRatingObject : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  int32_t Value() const { return FValue; }
  // Also makes the GUID "{" + Value + "}".
  void SetValue(int32_t V);
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& V) { FCaption = V; }
  int32_t PhotoCount() const { return FPhotoCount; }
  void SetPhotoCount(int32_t V) { FPhotoCount = V; }

 private:
  int32_t FValue = 0;
  std::string FCaption;
  int32_t FPhotoCount = -1;
};

// The six rating objects, values 0 to 5 in order ("(none)", "One Star" ...,
// translated); empty before InitializeRatings and after FinalizeRatings.
const std::vector<TRatingObject*>& RatingObjects();
void InitializeRatings();
void FinalizeRatings();

}  // namespace vev
