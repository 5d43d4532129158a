#include <gtest/gtest.h>

#include "platform/DateTime.h"
#include "services/schedules/Period.h"

namespace vev {
namespace {

// Hours on an arbitrary day (day 46083 is Monday 2 March 2026).
constexpr double kDay = 46083;
double H(double Hours) {
  return kDay + Hours / 24.0;
}

struct TOverlapCase {
  const char* What;
  double F, T, f, t;
  bool Overlaps;
  double CommonFrom, CommonTo;  // CommonTo < CommonFrom: none
};

class PeriodOverlap : public ::testing::TestWithParam<TOverlapCase> {};

TEST_P(PeriodOverlap, OverlapAndCommonPart) {
  const TOverlapCase& C = GetParam();
  const TPeriod Mine(H(C.F), H(C.T)), Other(H(C.f), H(C.t));
  EXPECT_EQ(Mine.Overlaps(&Other), C.Overlaps);
  TPeriod Common;
  const bool HasCommon = C.CommonTo > C.CommonFrom;
  EXPECT_EQ(Mine.IntersectWith(&Other, Common), HasCommon);
  if (HasCommon) {
    EXPECT_NEAR(Common.FromMoment(), H(C.CommonFrom), 1e-9);
    EXPECT_NEAR(Common.ToMoment(), H(C.CommonTo), 1e-9);
    EXPECT_NEAR(Mine.OverlapDuration(&Other), (C.CommonTo - C.CommonFrom) / 24.0, 1e-9);
  } else {
    EXPECT_EQ(Mine.OverlapDuration(&Other), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PeriodOverlap,
    ::testing::Values(TOverlapCase{"over the end", 9, 17, 12, 20, true, 12, 17},
                      TOverlapCase{"covering", 9, 17, 8, 18, true, 9, 17},
                      TOverlapCase{"same span", 9, 17, 9, 17, true, 9, 17},
                      TOverlapCase{"over the start", 9, 17, 6, 10, true, 9, 10},
                      TOverlapCase{"inside", 9, 17, 10, 11, true, 10, 11},
                      TOverlapCase{"touching after", 9, 17, 17, 19, false, 0, -1},
                      TOverlapCase{"touching before", 9, 17, 7, 9, false, 0, -1},
                      TOverlapCase{"instant at the end", 9, 17, 17, 17, true, 0, -1},
                      TOverlapCase{"instant at the start", 9, 17, 9, 9, true, 0, -1},
                      TOverlapCase{"apart", 9, 17, 18, 19, false, 0, -1}),
    [](const auto& Info) {
      std::string Name = Info.param.What;
      for (char& Ch : Name)
        if (Ch == ' ') Ch = '_';
      return Name;
    });

TEST(Period, MomentsEqualAtTenDecimalsCountAsEqual) {
  // A start a trillionth of a day before 17:00 is 17:00: the periods touch.
  const TPeriod Mine(H(9), H(17)), Other(H(17) - 1e-12, H(20));
  EXPECT_FALSE(Mine.Overlaps(&Other));
}

TEST(Period, ContainsTakesTheStartButNotTheEnd) {
  const TPeriod P(H(9), H(17));
  EXPECT_TRUE(P.Contains(H(9)));
  EXPECT_TRUE(P.Contains(H(16.5)));
  EXPECT_FALSE(P.Contains(H(17)));
  EXPECT_FALSE(P.Contains(H(8.99)));
}

TEST(Period, MissingOtherNeverOverlaps) {
  const TPeriod P(H(9), H(17));
  TPeriod Common;
  EXPECT_FALSE(P.Overlaps(nullptr));
  EXPECT_FALSE(P.IntersectWith(nullptr, Common));
  EXPECT_EQ(P.OverlapDuration(nullptr), 0);
}

struct TSubtractCase {
  const char* What;
  double f, t;
  double From, To;          // this period after subtracting 9..17 minus f..t
  double RestFrom, RestTo;  // the remainder; RestTo < RestFrom: none
};

class PeriodSubtract : public ::testing::TestWithParam<TSubtractCase> {};

TEST_P(PeriodSubtract, LeavesTheUncoveredParts) {
  const TSubtractCase& C = GetParam();
  int Owner = 0;
  TPeriod P(H(9), H(17));
  P.SetDataObject(reinterpret_cast<TObject*>(&Owner));
  const TPeriod Other(H(C.f), H(C.t));
  TPeriods Rest;
  P.Subtract(&Other, &Rest);
  const bool Covered = C.From == 0 && C.To == 0;
  EXPECT_NEAR(P.FromMoment(), Covered ? 0 : H(C.From), 1e-9);
  EXPECT_NEAR(P.ToMoment(), Covered ? 0 : H(C.To), 1e-9);
  if (C.RestTo < C.RestFrom) {
    EXPECT_EQ(Rest.Count(), 0);
    return;
  }
  ASSERT_EQ(Rest.Count(), 1);
  EXPECT_NEAR(Rest.GetPeriod(0)->FromMoment(), H(C.RestFrom), 1e-9);
  EXPECT_NEAR(Rest.GetPeriod(0)->ToMoment(), H(C.RestTo), 1e-9);
  EXPECT_TRUE(Rest.GetPeriod(0)->Split());
  EXPECT_EQ(Rest.GetPeriod(0)->DataObject(), P.DataObject());
}

INSTANTIATE_TEST_SUITE_P(Cases, PeriodSubtract,
                         ::testing::Values(TSubtractCase{"over_the_end", 12, 20, 9, 12, 0, -1},
                                           TSubtractCase{"covering", 8, 18, 0, 0, 0, -1},
                                           TSubtractCase{"over_the_start", 6, 10, 10, 17, 0, -1},
                                           TSubtractCase{"inside", 10, 11, 9, 10, 11, 17},
                                           TSubtractCase{"inside_to_the_end", 10, 17, 9, 10, 0, -1},
                                           TSubtractCase{"touching", 17, 19, 9, 17, 0, -1}),
                         [](const auto& Info) { return std::string(Info.param.What); });

TEST(Period, SubtractInsideWithoutRemainderListKeepsThePeriod) {
  TPeriod P(H(9), H(17));
  const TPeriod Other(H(10), H(11));
  P.Subtract(&Other, nullptr);
  EXPECT_NEAR(P.FromMoment(), H(9), 1e-9);
  EXPECT_NEAR(P.ToMoment(), H(17), 1e-9);
}

TEST(Period, SubtractAllTakesEveryPeriodInTurn) {
  TPeriod P(H(8), H(18));
  TPeriods Busy, Rest;
  Busy.AddPeriod(H(7), H(9));    // over the start: 9..18
  Busy.AddPeriod(H(12), H(13));  // inside: 9..12, rest 13..18
  Busy.AddPeriod(H(17), H(19));  // no longer overlaps 9..12
  P.SubtractAll(&Busy, &Rest);
  EXPECT_NEAR(P.FromMoment(), H(9), 1e-9);
  EXPECT_NEAR(P.ToMoment(), H(12), 1e-9);
  ASSERT_EQ(Rest.Count(), 1);
  EXPECT_NEAR(Rest.GetPeriod(0)->FromMoment(), H(13), 1e-9);
  EXPECT_NEAR(Rest.GetPeriod(0)->ToMoment(), H(18), 1e-9);
  P.SubtractAll(nullptr, &Rest);
  P.SubtractAll(&Busy, nullptr);
  EXPECT_NEAR(P.ToMoment(), H(12), 1e-9);
}

TEST(Period, ShiftMovesByWholeDurations) {
  TPeriod P(H(9), H(12));
  P.Shift(2);
  EXPECT_NEAR(P.FromMoment(), H(15), 1e-9);
  EXPECT_NEAR(P.ToMoment(), H(18), 1e-9);
  P.Shift(-1);
  EXPECT_NEAR(P.FromMoment(), H(12), 1e-9);
  P.Shift(0);
  EXPECT_NEAR(P.FromMoment(), H(12), 1e-9);
}

TEST(Period, NormalizeMakesAnEmptyDateAWholeDay) {
  TPeriod Day(kDay + 3, kDay + 3);  // 5 March 00:00 to 00:00
  Day.Normalize();
  EXPECT_EQ(Day.FromMoment(), kDay + 3);
  EXPECT_EQ(DecodeDateTime(Day.ToMoment()), (TDateParts{2026, 3, 5, 23, 59, 59, 999}));
  TPeriod Timed(H(9), H(9));
  Timed.Normalize();
  EXPECT_EQ(Timed.ToMoment(), H(9));
}

TEST(Period, AsTextFormatsBothMoments) {
  const TPeriod P(H(9.5), H(17.25));
  EXPECT_EQ(P.AsText(" / ", "yyyy-mm-dd hh:nn"), "2026-03-02 09:30 / 2026-03-02 17:15");
  EXPECT_EQ(P.AsText(" -> ", "dd.mm.yy hh:nn:ss.zzz"),
            "02.03.26 09:30:00.000 -> 02.03.26 17:15:00.000");
  EXPECT_NE(P.AsText().find(" -> "), std::string::npos);
}

}  // namespace
}  // namespace vev
