/*
 * Interval arithmetic for TPeriod and the TPeriods list. OverlapKind classifies how another period
 * sits against this one through the rounded comparisons GE, GT, LE and LT. Overlaps,
 * IntersectWith, OverlapDuration, Contains and Subtract are all built on that classification, and
 * Subtract may append a split remainder to a TPeriods list. StaticClass registers FromMoment and
 * ToMoment as date-time properties, plus Data, with the metaclass system. AsText formats both
 * moments either through the locale or through a small token formatter.
 */
#include "services/schedules/Period.h"

#include <cstdio>

#include "platform/DateText.h"
#include "platform/DateTime.h"
#include "services/schedules/CalendarDays.h"

namespace vev {

const TMetaClass& TPeriod::StaticClass() {
  using T = TPeriod;
  static const TMetaClass Class = TClassDecl<T, TPlanObject>("TPeriod")
                                      .Prop("FromMoment", &T::FromMoment, &T::SetFromMoment)
                                      .AsDateTime()
                                      .Prop("ToMoment", &T::ToMoment, &T::SetToMoment)
                                      .AsDateTime()
                                      .Prop("Data", &T::Data, &T::SetData);
  return Class;
}

namespace {
bool GE(double A, double B) {
  return CompareMoments(A, B) >= 0;
}
bool GT(double A, double B) {
  return CompareMoments(A, B) > 0;
}
bool LE(double A, double B) {
  return CompareMoments(A, B) <= 0;
}
bool LT(double A, double B) {
  return CompareMoments(A, B) < 0;
}
}  // namespace

TPeriod::TOverlap TPeriod::OverlapKind(const TPeriod& Other) const {
  const double F = FFromMoment, T = FToMoment, f = Other.FFromMoment, t = Other.FToMoment;
  // Touching ends count as no overlap: with this 9:00–10:00 and Other 10:00–11:00, LT(10:00,
  // 10:00) fails and None is returned.
  if (!GT(t, F) || !LT(f, T)) return TOverlap::None;
  // The order of these tests decides ties: an Other equal to this period matches OverEnd before
  // Covers, which still gives the same intersection.
  if (GE(f, F) && GE(t, T)) return TOverlap::OverEnd;
  if (LE(f, F) && GE(t, T)) return TOverlap::Covers;
  if (LE(f, F) && LE(t, T)) return TOverlap::OverStart;
  return TOverlap::Inside;  // f > F and t < T
}

bool TPeriod::Overlaps(const TPeriod* Other) const {
  if (!Other) return false;
  if (OverlapKind(*Other) != TOverlap::None) return true;
  const double F = FFromMoment, T = FToMoment, f = Other->FFromMoment, t = Other->FToMoment;
  // This second test catches a zero-length Other that OverlapKind rejects at an edge: f = t = T
  // passes all four checks, so an instant on either end point counts as overlapping.
  return GE(f, F) && GE(t, F) && LE(f, T) && LE(t, T);
}

bool TPeriod::Contains(double Moment) const {
  // With a one-millisecond instant, a moment equal to FromMoment is contained, but one equal to
  // ToMoment is not, because LT(T, T) fails and the instant reaches past T.
  const TPeriod Instant(Moment, Moment + kOneMillisecond);
  return Overlaps(&Instant);
}

bool TPeriod::IntersectWith(const TPeriod* Other, TPeriod& Result) const {
  // Presetting Result to 0..-1 makes a null Other and the None case fall through to a false
  // result.
  Result.FFromMoment = 0, Result.FToMoment = -1;
  if (!Other) return false;
  const double F = FFromMoment, T = FToMoment, f = Other->FFromMoment, t = Other->FToMoment;
  switch (OverlapKind(*Other)) {
    case TOverlap::OverEnd:
      Result.FFromMoment = f, Result.FToMoment = T;
      break;
    case TOverlap::Covers:
      Result.FFromMoment = F, Result.FToMoment = T;
      break;
    case TOverlap::OverStart:
      Result.FFromMoment = F, Result.FToMoment = t;
      break;
    case TOverlap::Inside:
      Result.FFromMoment = f, Result.FToMoment = t;
      break;
    case TOverlap::None:
      break;
  }
  // The strict comparison makes a zero-length common part count as empty, for example a
  // zero-length Other lying inside this period.
  return Result.FToMoment > Result.FFromMoment;
}

double TPeriod::OverlapDuration(const TPeriod* Other) const {
  TPeriod Common;
  return IntersectWith(Other, Common) ? Common.Duration() : 0;
}

void TPeriod::Shift(int Count) {
  if (Count == 0) return;
  // For example, a period from 8:00 to 10:00 shifted by -1 moves back by its own two hours, to
  // 6:00–8:00.
  const double Step = Count * Duration();
  FFromMoment += Step;
  FToMoment += Step;
}

void TPeriod::Subtract(const TPeriod* Other, TPeriods* Remainders) {
  if (!Other) return;
  switch (OverlapKind(*Other)) {
    case TOverlap::OverEnd:
      FToMoment = Other->FFromMoment;
      break;
    case TOverlap::Covers:
      // A covered period is collapsed to 0..0 rather than removed; it stays wherever it is listed.
      FFromMoment = FToMoment = 0;
      break;
    case TOverlap::OverStart:
      FFromMoment = Other->FToMoment;
      break;
    case TOverlap::Inside:
      // Without Remainders, the function returns before the cut, so the middle case leaves this
      // period unchanged.
      if (!Remainders) return;
      {
        // The trailing piece, from Other's end to this period's end, shares this period's
        // DataObject pointer.
        TPeriod* Rest = Remainders->AddPeriod(Other->FToMoment, FToMoment);
        Rest->SetDataObject(FDataObject);
        Rest->SetSplit(true);
      }
      // This period keeps the leading piece: 8:00–12:00 minus 9:00–10:00 leaves this as 8:00–9:00
      // and adds 10:00–12:00 to Remainders.
      FToMoment = Other->FFromMoment;
      break;
    case TOverlap::None:
      break;
  }
}

void TPeriod::SubtractAll(const TPeriods* Periods, TPeriods* Remainders) {
  if (!Periods || !Remainders) return;
  // Each Subtract sees the period as already shrunk by the earlier ones. Remainders added during
  // the loop are not reduced by the later periods. Unlike Subtract, this does nothing at all when
  // Remainders is null.
  for (int I = 0; I < Periods->Count(); ++I) Subtract(Periods->GetPeriod(I), Remainders);
}

void TPeriod::Normalize() {
  // The test is exact equality on a whole day: From = To = 45000.0 becomes the span 45000.0 to
  // 45000.0 + kEndOfDay.
  if (FFromMoment == FToMoment && TimePart(FFromMoment) == 0) FToMoment = FFromMoment + kEndOfDay;
}

namespace {
std::string Padded(int Value, int Width) {
  char Text[16];
  // The width is passed as an argument to %0*d, so year 987 with width 4 gives "0987".
  std::snprintf(Text, sizeof Text, "%0*d", Width, Value);
  return Text;
}

std::string FormatMoment(const std::string& Format, double Moment) {
  const TDateParts P = DecodeDateTime(Moment);
  // Longer tokens are tried first where they share a prefix, so "yyyy" is not read as two "yy".
  // Note that "mm" is the month and "nn" the minutes.
  const std::pair<const char*, std::string> Tokens[] = {
      {"yyyy", Padded(P.Year, 4)}, {"yy", Padded(P.Year % 100, 2)},  {"mm", Padded(P.Month, 2)},
      {"dd", Padded(P.Day, 2)},    {"hh", Padded(P.Hour, 2)},        {"nn", Padded(P.Minute, 2)},
      {"ss", Padded(P.Second, 2)}, {"zzz", Padded(P.MilliSecond, 3)}};
  std::string Out;
  for (size_t I = 0; I < Format.size();) {
    bool Matched = false;
    for (const auto& [Token, Value] : Tokens) {
      const std::string_view T(Token);
      // When fewer characters remain than the token's length, compare sees only the shorter tail
      // and reports no match.
      if (Format.compare(I, T.size(), T) == 0) {
        Out += Value, I += T.size(), Matched = true;
        break;
      }
    }
    // Characters outside any token are copied as they are, so "dd.mm.yyyy hh:nn" keeps its dots,
    // space and colon.
    if (!Matched) Out += Format[I++];
  }
  return Out;
}
}  // namespace

std::string TPeriod::AsText(const std::string& Separator, const std::string& Format) const {
  if (Format.empty())
    return LocaleDateTimeText(FFromMoment) + Separator + LocaleDateTimeText(FToMoment);
  return FormatMoment(Format, FFromMoment) + Separator + FormatMoment(Format, FToMoment);
}

const TMetaClass& TPeriods::StaticClass() {
  static const TMetaClass Class = TClassDecl<TPeriods, TXOMClass>("TPeriods");
  return Class;
}

TPeriods::TPeriods(TPersistent* Owner, const std::string& Name)
    : TXOMClass(TPeriod::StaticClass(), Owner, 0, Name) {}

TPeriod* TPeriods::AddPeriod(double From, double To) {
  // The cast rests on the list being constructed with TPeriod's metaclass as its item class.
  auto* P = static_cast<TPeriod*>(AddObject());
  P->SetFromMoment(From);
  P->SetToMoment(To);
  return P;
}

}  // namespace vev
