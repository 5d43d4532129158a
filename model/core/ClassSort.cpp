/*
 * Sorts a prefix of an integer vector, and reorders the objects of a class by property keys.
 * SortClass resolves the names against the class's first object, computes each object's key tuple
 * once, stable-sorts a vector of indexes over those tuples, and passes the sorted indexes to the
 * class.
 */
#include "model/core/ClassSort.h"

#include <algorithm>
#include <mutex>
#include <numeric>

#include "model/core/PropEngine.h"
#include "model/core/ValueCompare.h"
#include "model/core/XOMObject.h"

namespace vev {

void TXOMQuickSort::SortIntegers(std::vector<int>& Values, int High) {
  if (High < 0 || Values.empty()) return;
  // High is clamped to the vector's end, so High 9 on five values sorts all five.
  const size_t End = std::min(Values.size(), static_cast<size_t>(High) + 1);
  std::sort(Values.begin(), Values.begin() + static_cast<std::ptrdiff_t>(End));
}

void TXOMQuickSort::SortClass(TXOMClass& Class, const std::vector<std::string>& PropNames,
                              bool CaseSensitive, bool Descending, int High) {
  if (PropNames.empty() || High < 0) return;
  std::lock_guard<std::recursive_mutex> Guard(Class.Mutex());
  if (Class.Count() == 0) return;
  TXOMObject* First = Class.GetXItem(0);
  if (!First) return;
  std::vector<TOMProp*> Props;  // the definitions found, in the given order
  const size_t Names = std::min(PropNames.size(), static_cast<size_t>(High) + 1);
  for (size_t I = 0; I < Names; ++I)
    if (TOMProp* P = First->FindPropDef(PropNames[I]);
        P && First->ClassType().FindProp(P->PropName))
      Props.push_back(P);
  if (Props.empty()) return;

  const int N = Class.Count();
  // Keys are computed once per object, not on every comparison.
  std::vector<std::vector<TCompareValue>> Keys(static_cast<size_t>(N));
  for (int I = 0; I < N; ++I)
    for (TOMProp* P : Props)
      Keys[static_cast<size_t>(I)].push_back(CompareValueOf(*P, *Class.GetItem(I), CaseSensitive));
  std::vector<int> Order(static_cast<size_t>(N));
  std::iota(Order.begin(), Order.end(), 0);
  // Descending flips only unequal comparisons, so ties still return false and keep their earlier
  // order.
  std::stable_sort(Order.begin(), Order.end(), [&](int A, int B) {
    const auto& KA = Keys[static_cast<size_t>(A)];
    const auto& KB = Keys[static_cast<size_t>(B)];
    for (size_t K = 0; K < KA.size(); ++K)
      if (const int C = CompareValues(KA[K], KB[K]); C != 0) return Descending ? C > 0 : C < 0;
    return false;
  });
  // Order lists the former indexes in their new sorted sequence.
  Class.Reorder(Order);
}

}  // namespace vev
