// A span of time between two date-times with its interval arithmetic:
// overlap, intersection, subtraction (which may split a period in two),
// shifting and text. Moments are compared at 10 decimal places.
#pragma once

#include <string>

#include "model/core/PlanObject.h"
#include "model/core/XOMObject.h"

namespace vev {

class TPeriods;

class TPeriod : public TPlanObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TPeriod() = default;
  TPeriod(double From, double To) : FFromMoment(From), FToMoment(To) {}

  double FromMoment() const { return FFromMoment; }
  void SetFromMoment(double V) { FFromMoment = V; }
  double ToMoment() const { return FToMoment; }
  void SetToMoment(double V) { FToMoment = V; }
  double Data() const { return FData; }
  void SetData(double V) { FData = V; }
  // An object the owner attaches; not owned, not stored.
  TObject* DataObject() const { return FDataObject; }
  void SetDataObject(TObject* V) { FDataObject = V; }
  // Set on the remainder that subtracting a period from the middle leaves.
  bool Split() const { return FSplit; }
  void SetSplit(bool V) { FSplit = V; }

  double Duration() const { return FToMoment - FFromMoment; }
  // Other reaches over the end, covers this, reaches over the start, or lies
  // inside (end points included). Periods that only touch do not overlap,
  // unless the second has no duration. False without Other.
  bool Overlaps(const TPeriod* Other) const;
  // Overlaps the period from Moment to one millisecond later.
  bool Contains(double Moment) const;
  // Result receives the common part (0 to -1 when there is none); true when
  // it is not empty.
  bool IntersectWith(const TPeriod* Other, TPeriod& Result) const;
  double OverlapDuration(const TPeriod* Other) const;
  // Both moments move by Count times the duration.
  void Shift(int Count);
  // Removes the part Other covers. Other strictly inside cuts this period at
  // its start and adds the rest after it to Remainders (split set); without
  // Remainders such a period is left as it is, so no time is lost.
  void Subtract(const TPeriod* Other, TPeriods* Remainders);
  void SubtractAll(const TPeriods* Periods, TPeriods* Remainders);
  // A period of no duration on a whole date becomes that whole day.
  void Normalize();
  // Both moments in Format (empty: the short date and time formats) joined by
  // Separator. Format knows yyyy, yy, mm (month), dd, hh, nn, ss and zzz.
  std::string AsText(const std::string& Separator = " -> ", const std::string& Format = "") const;

 private:
  enum class TOverlap { None, OverEnd, Covers, OverStart, Inside };
  TOverlap OverlapKind(const TPeriod& Other) const;

  double FFromMoment = 0, FToMoment = 0, FData = 0;
  TObject* FDataObject = nullptr;
  bool FSplit = false;
};

// A list of periods (the class Generate fills and Subtract adds to).
class TPeriods : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  explicit TPeriods(TPersistent* Owner = nullptr, const std::string& Name = "Periods");
  TPeriod* GetPeriod(int Index) const { return static_cast<TPeriod*>(GetItem(Index)); }
  TPeriod* AddPeriod(double From, double To);
};

}  // namespace vev
