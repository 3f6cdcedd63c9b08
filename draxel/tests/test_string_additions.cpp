// String services: yes/no words, timecodes, title-page key order, repetition,
// resolution labels and codec names.

#include "theme/VQCodecTable.h"
#include "document/VQProjectSettings.h"
#include "theme/VQStringAdditions.h"

#include "vqbase/vq_timecode.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace VQAdditions;

// Checks small text services one by one: yes/no words, timecodes in both directions, the order of
// title-page keys, repeated text, resolution labels and codec names. Most cases are tables of
// inputs with the exact text expected, and odd input is included because these functions answer it
// with an empty, zero or unchanged value. Timecodes are also written from several threads at once,
// and the key comparison is tested for the rules that sorting depends on.
TEST(StringAdditions, IsEnabledTakesOnlyTheFourWordsInAnyCase) {
  for (const char *yes : {"YES", "On", "1", "true", "TRUE", "yes"})
    EXPECT_TRUE(isEnabled(QString::fromLatin1(yes))) << yes;
  // Nothing is trimmed and the whole word must match: a blank on either side or one letter too
  // many already means no.
  for (const char *no : {" yes", "y", "no", "0", "", "yes ", "onn"})
    EXPECT_FALSE(isEnabled(QString::fromLatin1(no))) << no;
  EXPECT_FALSE(isEnabled(QString()));
}

TEST(StringAdditions, TimecodeText) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double seconds, rate;
    const char *text;
  };
  // A rate of zero or infinity, or a time that is not a number, gives all zeros. At 25 frames the
  // half second is 12.5 frames and becomes 12, while at 30000/1001 it is 14.985 and becomes 15,
  // written after the semicolon of drop-frame counting. At 120 frames per second the frame field
  // needs three digits. 90000 seconds are 25 hours, so a day field appears in front: one day and
  // one hour.
  const Case cases[] = {
      {3661 + 13 / 25.0, 25, "01:01:01:13"},
      {-0.5, 25, "-00:00:00:12"}, // 12.5 frames round to even
      {-0.5, 30000.0 / 1001, "-00:00:00;15"},
      {nan, 25, "00:00:00:00"},
      {10, 0, "00:00:00:00"},
      {10, inf, "00:00:00:00"},
      {1, 120, "00:00:01:000"},
      {90000, 24, "01:01:00:00:00"},
      {1800 * 1001 / 30000.0, 30000.0 / 1001, "00:01:00;02"}, // frames 0 and 1 are skipped
      {0.25, 12.5, "00:00:00:25000"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(timecodeWithTimeInSeconds(c.seconds, c.rate), QString::fromLatin1(c.text)) << c.seconds << " " << c.rate;
}

TEST(StringAdditions, TimecodesFromEightThreadsAtOnce) {
  // The right answers are worked out on one thread before the others start, and the threads only
  // read them.
  std::vector<QString> expected;
  for (int i = 0; i < 500; ++i)
    expected.push_back(timecodeWithTimeInSeconds(i * 1.37, i % 2 ? 25 : 30000.0 / 1001));
  // Each thread counts in its own element, so no lock is needed. The totals are read only after
  // all threads have been joined.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Odd and even entries use different rates, so drop-frame and ordinary timecodes are written
      // at the same moment, and state shared between calls would show up as wrong text.
      for (int round = 0; round < 20; ++round)
        for (int i = 0; i < 500; ++i)
          if (timecodeWithTimeInSeconds(i * 1.37, i % 2 ? 25 : 30000.0 / 1001) != expected[size_t(i)])
            ++mismatches[size_t(t)];
    });
  for (auto &thread : threads)
    thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

TEST(StringAdditions, ParsedTimecodesReadBackAsTheSameDouble) {
  const double rates[] = {25, 24, 30000.0 / 1001, 60000.0 / 1001, 24000.0 / 1001, 50};
  // Several frame numbers sit at drop-frame borders for 30000/1001: 17982 frames are ten minutes,
  // 107892 an hour, and 2589407 is the last frame of a day. At 25 frames per second that last one
  // is 103576.28 seconds, over a day, so text with a day field is read back too.
  for (double rate : rates)
    for (int frame : {0, 1, 13, 1799, 17982, 107892, 2589407}) {
      const double seconds = frame / rate;
      const QString text = timecodeWithTimeInSeconds(seconds, rate);
      const QString parsed = timeInSecondsWithTimecode(text, rate);
      double direct = 0;
      ASSERT_EQ(vq_timecode_parse(text.toUtf8().constData(), &direct, rate), 0) << text.toStdString();
      bool ok = false;
      // The result is text, and it must carry enough digits to give exactly the double that the
      // engine's parser returns; a small tolerance would hide lost digits.
      EXPECT_EQ(parsed.toDouble(&ok), direct) << text.toStdString();
      EXPECT_TRUE(ok);
    }
  EXPECT_EQ(timeInSecondsWithTimecode(QStringLiteral("-00:00:01:00"), 25), QStringLiteral("-1"));
  // Without a usable rate or any text the answer is empty, which a caller can tell apart from a
  // real time of zero.
  EXPECT_EQ(timeInSecondsWithTimecode(QStringLiteral("00:00:01:00"), 0), QStringLiteral(""));
  EXPECT_EQ(timeInSecondsWithTimecode(QString(), 25), QStringLiteral(""));
  EXPECT_EQ(timeInSecondsWithTimecode(QStringLiteral(""), 25), QStringLiteral(""));
  EXPECT_EQ(timeInSecondsWithTimecode(QStringLiteral("00:00:01:00"), std::nan("")), QStringLiteral(""));
}

TEST(StringAdditions, TitlePageKeysSortFirstInTheirOrderThenOtherKeysDescending) {
  QStringList keys{QStringLiteral("Notes"), QStringLiteral("Title"), QStringLiteral("Draft date"),
                   QStringLiteral("Author"), QStringLiteral("Contact")};
  // The comparison ranks title-page keys above the others, with Title above Author, so the sort
  // puts the greater key first. The remaining keys then run backwards through the alphabet: Notes,
  // Draft date, Contact.
  std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
    return VQScreenplayInfoKeyCompare(a, b) == VQOrderedDescending;
  });
  EXPECT_EQ(keys, (QStringList{"Title", "Author", "Notes", "Draft date", "Contact"}));
}

TEST(StringAdditions, TitlePageKeyComparisonIsAStrictWeakOrdering) {
  // The list mixes spellings that differ only in case, an empty key and Titles, which merely
  // begins like a title-page key. Every pair and triple of them is tried, since std::sort has
  // undefined behaviour if the ordering breaks its rules.
  const QStringList keys{"Title", "title", "TITLE", "Credit", "Author", "author", "Source", "Notes",
                         "Copyright", "Draft date", "Contact", "contact", "Zeta", "alpha", "", "Titles"};
  const auto less = [](const QString &a, const QString &b) {
    return VQScreenplayInfoKeyCompare(a, b) == VQOrderedAscending;
  };
  const auto equivalent = [&](const QString &a, const QString &b) { return !less(a, b) && !less(b, a); };
  for (const QString &a : keys) {
    EXPECT_FALSE(less(a, a)) << a.toStdString();
    EXPECT_EQ(VQScreenplayInfoKeyCompare(a, a), VQOrderedSame);
    for (const QString &b : keys) {
      // Antisymmetric results: a before b exactly when b after a.
      EXPECT_EQ(int(VQScreenplayInfoKeyCompare(a, b)), -int(VQScreenplayInfoKeyCompare(b, a)))
          << a.toStdString() << " " << b.toStdString();
      for (const QString &c : keys) {
        if (less(a, b) && less(b, c)) {
          EXPECT_TRUE(less(a, c)) << a.toStdString() << " " << b.toStdString() << " " << c.toStdString();
        }
        // Being tied must carry over as well: if Title ties with title and title with TITLE, the
        // first and last must tie too.
        if (equivalent(a, b) && equivalent(b, c)) {
          EXPECT_TRUE(equivalent(a, c)) << a.toStdString() << " " << b.toStdString() << " " << c.toStdString();
        }
      }
    }
  }
  EXPECT_EQ(VQScreenplayInfoKeyCompare(QStringLiteral("Title"), QStringLiteral("title")), VQOrderedSame);
}

TEST(StringAdditions, RepeatTimes) {
  EXPECT_EQ(repeatTimes(QStringLiteral("ab"), 3), QStringLiteral("ababab"));
  EXPECT_EQ(repeatTimes(QStringLiteral(""), 3), QStringLiteral(""));
  EXPECT_EQ(repeatTimes(QStringLiteral("ab"), 0), QStringLiteral(""));
}

TEST(StringAdditions, ResolutionLabelsAndSizes) {
  EXPECT_EQ(VQProjectSettings::videoResolutionTable().size(), 7);
  EXPECT_EQ(videoResolutionWithSize(1920, 1080), QStringLiteral("Larger (1080p - HD)"));
  EXPECT_EQ(videoResolutionWithSize(854, 480), QStringLiteral("Medium (480p - SD)"));
  EXPECT_EQ(videoResolutionWithSize(1000, 500), QStringLiteral("Custom 1000 x 500"));
  EXPECT_EQ(videoResolutionWithHeight(720), QStringLiteral("Large (720p - HD)"));
  // A height must match exactly; 721 is not rounded to the nearest entry and gives a null string.
  EXPECT_TRUE(videoResolutionWithHeight(721).isNull());

  EXPECT_EQ(sizeAsStringWithVideoResolution(QStringLiteral("Larger (1080p - HD)")), QStringLiteral("1920x1080"));
  // For a custom label the text after the word Custom is handed back as it stands, leading blank
  // included, while a known label gives a size without blanks.
  EXPECT_EQ(sizeAsStringWithVideoResolution(QStringLiteral("Custom 1000 x 500")), QStringLiteral(" 1000 x 500"));
  EXPECT_TRUE(sizeAsStringWithVideoResolution(QStringLiteral("Gigantic")).isNull());

  struct Case {
    const char *label;
    QSizeF size;
  };
  // The x needs a blank on both sides and must separate exactly two parts, otherwise the size is
  // zero. Each part is read as far as it is a number, so "7px" gives 7, and "abc" gives 0 without
  // spoiling the other side.
  const Case cases[] = {
      {"Custom 1000 x 500", {1000, 500}},
      {"Custom 1000x500", {0, 0}},
      {"Custom 1000 x 500 x 2", {0, 0}},
      {"Custom 12.5 x 7px", {12.5, 7}},
      {"Custom abc x 5", {0, 5}},
      {"Tiny (240p)", {426, 240}},
      {"Gigantic", {0, 0}},
      {"", {0, 0}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(sizeWithVideoResolution(QString::fromLatin1(c.label)), c.size) << c.label;
}

TEST(StringAdditions, CodecNamesOrTheCodeItself) {
  EXPECT_EQ(VQCodecTable::videoCodecs().size(), 25);
  EXPECT_EQ(VQCodecTable::videoChroma().size(), 25);
  EXPECT_EQ(VQCodecTable::audioCodecs().size(), 8);
  EXPECT_EQ(videoCodecWithCode(QStringLiteral("avc1")), QStringLiteral("H.264"));
  EXPECT_EQ(videoChromaWithCode(QStringLiteral("avc1")), QStringLiteral("4:2:0"));
  // Codes are four characters long and the trailing blank belongs to them: "rle " is found, while
  // "rle" is unknown and comes back unchanged.
  EXPECT_EQ(videoCodecWithCode(QStringLiteral("rle ")), QStringLiteral("QuickTime RLE"));
  EXPECT_EQ(videoCodecWithCode(QStringLiteral("rle")), QStringLiteral("rle"));
  EXPECT_EQ(videoChromaWithCode(QStringLiteral("ap4x")), QStringLiteral("4:4:4"));
  EXPECT_EQ(audioCodecWithCode(QStringLiteral(".mp3")), QStringLiteral("Compressed MPEG Layer-3"));
  EXPECT_EQ(audioCodecWithCode(QStringLiteral("aac ")), QStringLiteral("Compressed Apple AAC"));
  EXPECT_EQ(videoCodecWithCode(QStringLiteral("abcd")), QStringLiteral("abcd"));
  EXPECT_EQ(VQCodecTable::videoCodecNames().size(), 25);
  EXPECT_TRUE(VQCodecTable::audioCodecNames().contains(QStringLiteral("lpcm")));
}
