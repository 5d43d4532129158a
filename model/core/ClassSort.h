// Sorting: an integer array, and the objects of a class by property values.
#pragma once

#include <string>
#include <vector>

namespace vev {

class TXOMClass;

class TXOMQuickSort {
 public:
  // Sorts Values[0..High] ascending.
  virtual void SortIntegers(std::vector<int>& Values, int High);
  // Sorts the whole class by the properties PropNames[0..High], the first one
  // deciding first. The order is stable (objects with equal keys keep their
  // order, also descending). Numbers compare by value, Booleans put true
  // first, everything else compares by its display text, in upper case unless
  // CaseSensitive. Names the class's first object lacks are skipped; nothing
  // happens for no names or an empty class. Holds the class lock throughout.
  virtual void SortClass(TXOMClass& Class, const std::vector<std::string>& PropNames,
                         bool CaseSensitive, bool Descending, int High);
  virtual ~TXOMQuickSort() = default;
};

}  // namespace vev
