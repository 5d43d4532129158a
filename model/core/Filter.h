// The filter of a class: conditions on property values that the class's
// cursor moves apply while the filter is active.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/core/Variant.h"

namespace vev {

class TXOMObject;

enum TFilterCondition : uint8_t {
  fcEquals,
  fcSmallerThen,
  fcSmallerEqualTo,
  fcGreaterThen,
  fcGreaterEqualTo
};

struct TOMFilterItem {
  std::string PropertyName;
  TFilterCondition Condition = fcEquals;
  TVariant Value;
};

// A relation condition; it holds nothing of its own and tests nothing.
struct TOMFilterRelationItem {};

class TOMFilter {
 public:
  // Empties both lists.
  void ClearFilter();
  TOMFilterItem& AddCondition(const std::string& PropertyName, TFilterCondition Condition,
                              const TVariant& Value);
  const std::vector<TOMFilterItem>& FilterItems() const { return FItems; }
  std::vector<TOMFilterRelationItem>& FilterRelations() { return FRelations; }

  // Every condition holds: the object has the property and its value compares
  // as the condition says (numbers by value, Booleans as such, texts ignoring
  // case). A missing property, or a value that cannot be compared, fails.
  bool Accepts(TXOMObject& Object) const;

 private:
  std::vector<TOMFilterItem> FItems;
  std::vector<TOMFilterRelationItem> FRelations;
};

}  // namespace vev
