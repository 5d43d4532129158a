/*
 * Checks the small numeric and formatting helpers of RasterRoutines. These are the guarded
 * truncation, ceiling and floor that raise an Exception on values they cannot hold, the integer
 * and float clamps, and the flag test. They also include power and decimal rounding, and progress
 * reporting that calls its event only when the percentage changes. The rest are the format names
 * and bit depths, the red-blue swap on packed rows, and date and time formatting from a fractional
 * day count.
 */
#include "raster/RasterRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/Exception.h"
#include "raster/ZazuvazaError.h"

using namespace vev;

TEST(RasterRoutines, SafeTruncCeilFloor) {
  // 1e15 + 0.5 checks that the results stay exact well beyond the 32-bit range.
  struct Case {
    long double X;
    int64_t Trunc, Ceil, Floor;
  } Cases[] = {
      {2.5L, 2, 3, 2}, {-2.5L, -2, -2, -3},
      {3.0L, 3, 3, 3}, {-3.0L, -3, -3, -3},
      {0.0L, 0, 0, 0}, {1e15L + 0.5L, 1000000000000000, 1000000000000001, 1000000000000000}};
  for (const Case& C : Cases) {
    EXPECT_EQ(SafeTrunc(C.X), C.Trunc) << static_cast<double>(C.X);
    EXPECT_EQ(SafeCeil(C.X), C.Ceil) << static_cast<double>(C.X);
    EXPECT_EQ(SafeFloor(C.X), C.Floor) << static_cast<double>(C.X);
  }
  // NaN, infinity and values past the 64-bit range all fail; the first catch rejects an
  // EZazuvazaError, so the message must come from another Exception.
  for (long double Bad : {std::numeric_limits<long double>::quiet_NaN(), 1e30L, -1e30L,
                          std::numeric_limits<long double>::infinity()}) {
    try {
      SafeTrunc(Bad);
      FAIL();
    } catch (const EZazuvazaError&) {
      FAIL() << "wrong class";
    } catch (const Exception& E) {
      EXPECT_STREQ(E.what(), "Error in SafeTrunc.");
    }
  }
}

TEST(RasterRoutines, ClampMinMaxFlags) {
  EXPECT_EQ(ClampInt(5, 0, 10), 5);
  EXPECT_EQ(ClampInt(-5, 0, 10), 0);
  EXPECT_EQ(ClampInt(50, 0, 10), 10);
  EXPECT_EQ(ClampInt(5, 10, 0), 0);  // Max wins when Min > Max
  EXPECT_EQ(ClampFloat(0.5L, 1.0L, 2.0L), 1.0L);
  EXPECT_EQ(ClampFloat(5.0L, 3.0L, 1.0L), 1.0L);
  EXPECT_EQ(IntMin(3, -4), -4);
  EXPECT_EQ(IntMax(3, -4), 3);
  // HasFlags is true when every bit of the second value is set in the first, so an empty mask
  // passes.
  EXPECT_TRUE(HasFlags(0b1011, 0b0011));
  EXPECT_FALSE(HasFlags(0b1011, 0b0110));
  EXPECT_TRUE(HasFlags(7, 0));
}

TEST(RasterRoutines, PowerAndRoundToDecimals) {
  EXPECT_NEAR(static_cast<double>(Power(2.0L, 10.0L)), 1024.0, 1e-9);
  EXPECT_NEAR(static_cast<double>(Power(9.0L, 0.5L)), 3.0, 1e-12);
  EXPECT_DOUBLE_EQ(RoundToDecimals(3.14159, 2), 3.14);
  EXPECT_DOUBLE_EQ(RoundToDecimals(2.675, 2), 2.67);  // 2.675 is 2.67499999... in binary
  EXPECT_DOUBLE_EQ(RoundToDecimals(-1.005, 1), -1.0);
  // 12.5 rounded to 0 decimals gives 12, not 13.
  EXPECT_DOUBLE_EQ(RoundToDecimals(12.5, 0), 12.0);
}

TEST(RasterRoutines, ReportProgressCallsOnlyOnChange) {
  std::vector<int> Calls;
  TObject Sender;
  const TProgressEvent Event = [&](TObject* S, uint8_t P) {
    EXPECT_EQ(S, &Sender);
    Calls.push_back(P);
  };
  // The arguments are sender, position, minimum, last percentage, maximum and event; the return
  // value is (position - minimum) * 100 div (maximum - minimum), clamped to 0..100.
  EXPECT_EQ(ReportProgress(&Sender, 5, 0, 255, 10, nullptr), 0);  // no event: 0 at once
  EXPECT_EQ(ReportProgress(&Sender, 0, 0, 255, 10, Event), 0);    // 255 forces the call
  EXPECT_EQ(ReportProgress(&Sender, 0, 0, 0, 10, Event), 0);      // unchanged: no call
  // 5 of 0..10 is 50, which differs from the last value of 0, so the event fires.
  EXPECT_EQ(ReportProgress(&Sender, 5, 0, 0, 10, Event), 50);
  EXPECT_EQ(ReportProgress(&Sender, 2, 1, 50, 4, Event), 33);     // (2-1)*100 div 3
  EXPECT_EQ(ReportProgress(&Sender, 20, 0, 33, 10, Event), 100);  // clamped
  EXPECT_EQ(ReportProgress(&Sender, -3, 0, 100, 10, Event), 0);
  // The event fired once for each changed value; the unchanged 0 added nothing.
  EXPECT_EQ(Calls, (std::vector<int>{0, 50, 33, 100, 0}));
  // Max = Min: 0, and a call only when the last percentage was not 0.
  Calls.clear();
  EXPECT_EQ(ReportProgress(&Sender, 7, 3, 0, 3, Event), 0);
  EXPECT_TRUE(Calls.empty());
  EXPECT_EQ(ReportProgress(&Sender, 7, 3, 40, 3, Event), 0);
  EXPECT_EQ(Calls, (std::vector<int>{0}));
}

TEST(RasterRoutines, NamesBitsAndColourValues) {
  const char* Names[] = {"Black and white", "16 shades of gray", "256 shades of gray",
                         "16 color",        "256 color",         "True color"};
  const int Bits[] = {1, 4, 8, 4, 8, 24};
  for (int F = 0; F < 6; ++F) {
    // Formats 0..5 map to names and depths in enum order; format 6 gets an empty name, but asking
    // for its depth throws.
    EXPECT_EQ(ImageFormatName(static_cast<TImageFormat>(F)), Names[F]);
    EXPECT_EQ(BitsPerPixel(static_cast<TImageFormat>(F)), Bits[F]);
  }
  EXPECT_EQ(ImageFormatName(static_cast<TImageFormat>(6)), "");
  EXPECT_THROW(BitsPerPixel(static_cast<TImageFormat>(6)), EZazuvazaError);
  // RgbValue puts red in the high byte, so 0x12, 0x34 and 0x56 give 0x123456.
  EXPECT_EQ(RgbValue(0x12, 0x34, 0x56), 0x123456u);
  EXPECT_EQ(RgbValue(255, 0, 0), 16711680u);
}

TEST(RasterRoutines, SwapRedBlueOnWholePixelsOnly) {
  uint8_t Row[] = {1, 2, 3, 4, 5, 6, 7, 8};
  SwapRedBlue(Row, 8);  // two whole pixels; the last two bytes stay
  EXPECT_EQ(std::vector<uint8_t>(Row, Row + 8), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 7, 8}));
  SwapRedBlue(Row, 2);  // no whole pixel
  EXPECT_EQ(Row[0], 3);
}

TEST(RasterRoutines, FormatDateAndTime) {
  // 2024-02-29 13:05:09 as a day count since 30 December 1899.
  const double Day = 45351.0 + (13 * 3600 + 5 * 60 + 9) / 86400.0;
  // yyyy and yy give the year with four or two digits, mm and m the month with and without
  // padding, and d the day without padding.
  EXPECT_EQ(FormatDateWith("yyyy:mm:dd", Day), "2024:02:29");
  EXPECT_EQ(FormatDateWith("d/m/yy", Day), "29/2/24");
  EXPECT_EQ(FormatTimeWith("hh:nn:ss", Day), "13:05:09");
  // The whole part counts days from the base date, and the fraction is the time of day: 0.5 is
  // noon and 0.25 is six o'clock; quoted text is copied as is.
  EXPECT_EQ(FormatDateWith("yyyy:mm:dd hh:nn:ss", 0.5), "1899:12:30 12:00:00");
  EXPECT_EQ(FormatDateWith("yyyy-mm-dd", 2.0), "1900-01-01");
  EXPECT_EQ(FormatDateWith("'at' hh", 0.25), "at 06");
}
