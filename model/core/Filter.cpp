/*
 * Tests an object against a filter's conditions in the order they were added; relation items are
 * cleared with them but never tested here. Accepts stops at the first condition that fails, so an
 * empty filter accepts every object.
 */
#include "model/core/Filter.h"

#include "model/core/PropEngine.h"
#include "model/core/ValueCompare.h"
#include "model/core/XOMObject.h"

namespace vev {

namespace {

// Order is the three-way result of comparing the object's value with the wanted one; for example
// fcSmallerThen holds for -1, fcEquals only for 0.
bool Holds(TFilterCondition Condition, int Order) {
  switch (Condition) {
    case fcEquals:
      return Order == 0;
    case fcSmallerThen:
      return Order < 0;
    case fcSmallerEqualTo:
      return Order <= 0;
    case fcGreaterThen:
      return Order > 0;
    case fcGreaterEqualTo:
      return Order >= 0;
  }
  return false;
}

}  // namespace

void TOMFilter::ClearFilter() {
  FItems.clear();
  FRelations.clear();
}

TOMFilterItem& TOMFilter::AddCondition(const std::string& PropertyName, TFilterCondition Condition,
                                       const TVariant& Value) {
  FItems.push_back({PropertyName, Condition, Value});
  return FItems.back();
}

bool TOMFilter::Accepts(TXOMObject& Object) const {
  for (const TOMFilterItem& Item : FItems) {
    TOMProp* P = Object.FindPropDef(Item.PropertyName);
    // The property-engine definition must also name a property the object's class publishes, or
    // the condition fails.
    if (!P || !Object.ClassType().FindProp(P->PropName)) return false;
    const TCompareValue Mine = CompareValueOf(*P, Object, false);
    TCompareValue Wanted;
    if (!CompareValueFrom(Item.Value, Mine, false, Wanted)) return false;
    if (!Holds(Item.Condition, CompareValues(Mine, Wanted))) return false;
  }
  return true;
}

}  // namespace vev
