// Timecode text and BCD words: drop-frame labels, day fields, unusable rates
// and times, the parser's field rules, and full-day round trips.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "vqbase/vq_timecode.h"

// Named too: in a unity build the time tests' constants share this file's scope.
namespace timecode_tests {
namespace {
const double kTimecodeNaN = std::numeric_limits<double>::quiet_NaN();
const double kTimecodeInf = std::numeric_limits<double>::infinity();
const double kTimecodeNtsc24 = 24000.0 / 1001.0;
const double kTimecodeNtsc30 = 30000.0 / 1001.0;
const double kTimecodeNtsc60 = 60000.0 / 1001.0;

std::string format(double t, double rate, int* status = nullptr) {
  char buf[64];
  int result = vq_timecode_format(buf, sizeof buf, t, rate);
  if (status) *status = result;
  return buf;
}

TEST(VqTimecode, FormatWritesFieldsForEveryKindOfRate) {
  struct Case { double t, rate; const char* text; int status; } cases[] = {
      {3600.0, kTimecodeNtsc30, "01:00:00;00", 0},
      {60.06, kTimecodeNtsc30, "00:01:00;02", 0},  // frame 1800 skips labels ;00 and ;01
      {600.0, kTimecodeNtsc30, "00:10:00;00", 0},  // every tenth minute keeps them
      {3600.0, kTimecodeNtsc60, "01:00:00;00", 0},
      {60.06, kTimecodeNtsc60, "00:01:00;04", 0},
      {1.001, kTimecodeNtsc24, "00:00:01:00", 0},  // no drop frame at 23.976
      {90000.0, 25, "01:01:00:00:00", 0},  // day field only when not zero
      {-1.5, 24, "-00:00:01:12", 0},
      {1.5, -24, "-00:00:01:12", 0},       // a negative rate flips the sign
      {-0.0, 25, "00:00:00:00", 0},
      {1.0, 48000, "00:00:01:00000", 0},   // as many frame digits as the rate needs
      {1.0, 100, "00:00:01:00", 0},
      {0.5, 1000, "00:00:00:500", 0},
      {1.5, 25.5, "00:00:01:50000", 0},    // hundred-thousandths of a second
      {1e9, 25, "9999:23:59:59:00", 34},
      {-kTimecodeInf, 25, "-9999:23:59:59:00", 34},
      {kTimecodeNaN, 25, "00:00:00:00", 22},
      {1.0, 0.0, "00:00:00:00", 22},
      {1.0, kTimecodeNaN, "00:00:00:00", 22},
      {1.0, kTimecodeInf, "00:00:00:00", 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.t << " at " << c.rate);
    int status = -1;
    EXPECT_EQ(format(c.t, c.rate, &status), c.text);
    EXPECT_EQ(status, c.status);
  }
}

TEST(VqTimecode, FormatCutsToTheBufferAndIgnoresNoBuffer) {
  char small[6] = "xxxxx";
  EXPECT_EQ(vq_timecode_format(small, sizeof small, 3723.48, 25), 0);
  EXPECT_STREQ(small, "01:02");
  char untouched[4] = "abc";
  EXPECT_EQ(vq_timecode_format(untouched, 0, 1.0, 25), 0);
  EXPECT_STREQ(untouched, "abc");
  EXPECT_EQ(vq_timecode_format(nullptr, 64, 1.0, 25), 0);
}

TEST(VqTimecode, ParseReadsRightAlignedFields) {
  struct Case { const char* text; double rate; double seconds; } cases[] = {
      {"01:00:00;00", kTimecodeNtsc30, 107892 * 1001.0 / 30000.0},
      {"00:01:00;02", kTimecodeNtsc30, 1800 * 1001.0 / 30000.0},
      {"00:01:00;04", kTimecodeNtsc60, 3600 * 1001.0 / 60000.0},
      {"00:00:01:00", kTimecodeNtsc24, 1.001},
      {"-00:00:01:00", 24, -1.0},
      {"-0:00:01:00", 25, -1.0},          // "-0" still carries the sign
      {"00:00:01:00", -25, -1.0},
      {"10", 25, 0.4},
      {"3:10", 25, 3.4},
      {"1:02:03", 25, 62.12},
      {"1.2.3.4.5.6", 25, ((1 * 24 + 2) * 60 + 3) * 60 + 4 + 5 / 25.0},
      {"00:00:75:30", 25, 76.2},          // fields have no range limits
      {"  01 : 02 ; 03 . 04  ", 25, 3723.16},
      {"01:02:03:04abc", 25, 3723.16},    // trailing characters are ignored
      {"x:02:03:04", 25, 123.16},         // no number reads as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " at " << c.rate);
    double out = kTimecodeNaN;
    EXPECT_EQ(vq_timecode_parse(c.text, &out, c.rate), 0);
    EXPECT_NEAR(out, c.seconds, 1e-9);
  }
  EXPECT_EQ(vq_timecode_parse("01:00:00:00", nullptr, 25), 0);
}

TEST(VqTimecode, ParseRejectsBadInput) {
  struct Case { const char* text; double rate; } cases[] = {
      {nullptr, 25},
      {"", 25},
      {" :;. ", 25},
      {"00:-01:00:00", 25},
      {"00:00:00:-0", 25},
      {"01:00:00:00", 0.0},
      {"01:00:00:00", kTimecodeNaN},
      {"01:00:00:00", kTimecodeInf},
      {"01:00:00:00", 1e300},
      // Fields whose frame count would overflow 64 bits.
      {"99999999999999999999", 25},
      {"-9223372036854775808", 25},
      {"9223372036854775807:00:00:00:00", 25},
      {"100000000000000:00:00:00:00", 25},
      {"00:00:00:9223372036854775807:1", 25},
      {"9223372036854775807:00", 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.text ? c.text : "(null)") << " at " << c.rate);
    double out = 123.0;
    EXPECT_EQ(vq_timecode_parse(c.text, &out, c.rate), 22);
    EXPECT_EQ(out, 123.0);
  }
  // The largest counts that still fit are read.
  double out = 0;
  EXPECT_EQ(vq_timecode_parse("9223372036854775807", &out, 1), 0);
  EXPECT_EQ(out, 9223372036854775807.0);
  EXPECT_EQ(vq_timecode_parse("1000000000000:00:00:00:00", &out, 25), 0);
  EXPECT_DOUBLE_EQ(out, 86400e12);
}

TEST(VqTimecode, ParseReadsOnlyTheFirst255Characters) {
  std::string text = "5" + std::string(253, ' ') + "7" + "9";
  double out = 0;
  ASSERT_EQ(vq_timecode_parse(text.c_str(), &out, 25), 0);
  EXPECT_DOUBLE_EQ(out, 5 + 7 / 25.0);
}

TEST(VqTimecode, NumbersIgnoreTheUserLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  std::string text = format(90061.5, 1000);
  double out = 0;
  int status = vq_timecode_parse("01:01:01:01.500", &out, 1000);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(text, "01:01:01:01:500");
  EXPECT_EQ(status, 0);
  EXPECT_DOUBLE_EQ(out, 90061.5);
}

TEST(VqTimecode, BcdWordsPackTwoDigitsPerField) {
  EXPECT_EQ(vq_time_to_bcd_timecode(3723.48, 25), 0x01020312u);
  EXPECT_EQ(vq_time_to_bcd_timecode(90000.0, 25), 0x25000000u);  // days fold into the hours
  EXPECT_EQ(vq_time_to_bcd_timecode(3600.0, kTimecodeNtsc30), 0x01000000u);
  EXPECT_DOUBLE_EQ(vq_time_from_bcd_timecode(0x01020312u, 25), 3723.48);
  EXPECT_DOUBLE_EQ(vq_time_from_bcd_timecode(0x01000000u, kTimecodeNtsc30), 107892 * 1001.0 / 30000.0);
  EXPECT_DOUBLE_EQ(vq_time_from_bcd_timecode(0x00000024u, kTimecodeNtsc24), 24 / kTimecodeNtsc24);
  // Wide integer rates do not wrap the 32-bit count.
  EXPECT_DOUBLE_EQ(vq_time_from_bcd_timecode(0x99000000u, 48000), 99 * 3600.0);

  for (double bad : {120.0, 25.5, 0.0, kTimecodeNaN})
    EXPECT_EQ(vq_time_to_bcd_timecode(1.0, bad), 0xFFFFFFFFu) << bad;
  EXPECT_EQ(vq_time_to_bcd_timecode(-1.0, 25), 0xFFFFFFFFu);
  EXPECT_EQ(vq_time_to_bcd_timecode(kTimecodeNaN, 25), 0xFFFFFFFFu);
  EXPECT_EQ(vq_time_to_bcd_timecode(100 * 3600.0, 25), 0xFFFFFFFFu);  // three hour digits
  EXPECT_EQ(vq_time_to_bcd_timecode(1e10, 25), 0xFFFFFFFFu);          // clamped

  EXPECT_EQ(vq_time_from_bcd_timecode(0x0102031Au, 25), 0.0);
  EXPECT_EQ(vq_time_from_bcd_timecode(0xA1020312u, 25), 0.0);
  for (double bad : {0.0, -25.0, kTimecodeNaN, kTimecodeInf, 25.5})
    EXPECT_EQ(vq_time_from_bcd_timecode(0x01020312u, bad), 0.0) << bad;
}

// Every frame of a day goes through text and BCD and comes back unchanged,
// and the labels dropped at the start of a minute never appear.
void round_trip_one_day(double rate, int nominal) {
  const int dropped = nominal / 15;  // 2 labels per minute at 29.97, 4 at 59.94
  // 1440 minutes, 1296 of them not a multiple of ten, each missing `dropped` labels.
  const int64_t day = int64_t{86400} * nominal - int64_t{1296} * dropped;
  char buf[32];
  int failures = 0;
  for (int64_t frame = 0; frame < day && failures < 5; ++frame) {
    double t = vq_time_from_frames(frame, rate);
    if (vq_timecode_format(buf, sizeof buf, t, rate) != 0) {
      ADD_FAILURE() << "format failed at frame " << frame, ++failures;
      continue;
    }
    int minutes = std::atoi(buf + 3), seconds = std::atoi(buf + 6), label = std::atoi(buf + 9);
    if (seconds == 0 && minutes % 10 != 0 && label < dropped)
      ADD_FAILURE() << "dropped label " << buf << " at frame " << frame, ++failures;
    double back = kTimecodeNaN;
    if (vq_timecode_parse(buf, &back, rate) != 0 || vq_time_to_frames(back, rate) != frame)
      ADD_FAILURE() << buf << " read back as frame " << vq_time_to_frames(back, rate) << ", wrote " << frame,
          ++failures;
    uint32_t bcd = vq_time_to_bcd_timecode(t, rate);
    if (vq_time_to_frames(vq_time_from_bcd_timecode(bcd, rate), rate) != frame)
      ADD_FAILURE() << "BCD " << std::hex << bcd << std::dec << " did not round-trip frame " << frame, ++failures;
  }
  EXPECT_EQ(format(vq_time_from_frames(day - 1, rate), rate), nominal == 30 ? "23:59:59;29" : "23:59:59;59");
  EXPECT_EQ(format(vq_time_from_frames(day, rate), rate), "01:00:00:00;00");
}

TEST(VqTimecode, EveryFrameOfADayRoundTripsAt2997) { round_trip_one_day(kTimecodeNtsc30, 30); }
TEST(VqTimecode, EveryFrameOfADayRoundTripsAt5994) { round_trip_one_day(kTimecodeNtsc60, 60); }
}  // namespace
}  // namespace timecode_tests
