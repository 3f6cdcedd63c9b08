// Clip records, formats, rational times and effect fragments of the
// interchange export.

#include "timeline_model/VQNormalizedFrameRate.h"
#include "timeline_model/VQRationalTime.h"
#include "timeline_model/VQXMLClip.h"
#include "timeline_model/VQXMLExportContext.h"
#include "timeline_model/VQXMLFragments.h"
#include "timeline_model/VQXMLText.h"
#include "xml_test_support.h"

#include "vqbase/vq_time.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// Number texts must not follow the user's locale.
class XmlRecords : public ::testing::Test {
protected:
  void SetUp() override {
    // Called with a null locale, setlocale only queries. The next call may overwrite the text it
    // returns, so that text is copied into a string before the switch.
    previous_ = std::setlocale(LC_ALL, nullptr);
    // German writes a decimal comma, so a number formatted through the C locale would come out as
    // "17,7778" where the tests expect "17.7778".
    std::setlocale(LC_ALL, "de_DE.UTF-8");
  }
  void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }
  std::string previous_;
};

// Several rows pin down rounding. 10.5 s at 25 is 262.5 frames yet stays 21/2, so that time is not
// snapped to a whole frame, while 1.25 s at rate 1 becomes 1s. 45 * 1001 / 30000 is 45045/30000,
// reduced by 15 to 3003/2000. A rate of 12.5 gives 1/12, not 2/25. A rate of 0 leaves whole
// seconds cut toward zero, so -0.4 gives 0s.
TEST_F(XmlRecords, RationalTimeExamples) {
  const struct {
    double seconds, fps;
    const char *text;
  } cases[] = {
      {10.5, 25, "21/2s"},       {3600, 25, "3600s"},          {0, 25, "0s"},
      {45 * 1001.0 / 30000, 29.97, "3003/2000s"},             {7.3, 25, "73/10s"},
      {-2.5, 24, "-5/2s"},       {1.25, 1, "1s"},              {1 / 12.0, 12, "1/12s"},
      {1 / 12.5, 12.5, "1/12s"}, {-0.4, 0, "0s"},              {12.5, 0, "12s"},
      {1001.0 / 30000, 30000.0 / 1001, "1001/30000s"},         {1 / 25.0, 25, "1/25s"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(rationalTimeString(c.seconds, c.fps).toStdString(), c.text) << c.seconds << " at " << c.fps;
}

// Infinite times and NaN give zero, as does a time far too small to express. Finite times that are
// too large are capped at 2^63 - 1, and the negative side stops at minus that value, one short of
// the smallest 64-bit integer.
TEST_F(XmlRecords, RationalTimeSurvivesValuesOutsideItsRange) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  EXPECT_EQ(rationalTimeString(nan, 25), "0s");
  EXPECT_EQ(rationalTimeString(inf, 25), "0s");
  EXPECT_EQ(rationalTimeString(-inf, 25), "0s");
  EXPECT_EQ(rationalTimeString(1e-300, 25), "0s");
  EXPECT_EQ(rationalTimeString(1e300, 25), "9223372036854775807s");
  EXPECT_EQ(rationalTimeString(-1e300, 25), "-9223372036854775807s");
  // A rate that is no number counts as none: whole seconds.
  EXPECT_EQ(rationalTimeString(2.75, nan), "2s");
  EXPECT_EQ(rationalTimeString(2.75, inf), "2s");
  EXPECT_EQ(rationalTimeString(1e300, 0), "9223372036854775807s");
  // At this extreme rate only a non-empty text is required; no particular fraction for a third of
  // a second is fixed.
  EXPECT_FALSE(rationalTimeString(1.0 / 3, 1e300).isEmpty());
}

// Every frame time comes back as its exact reduced fraction.
TEST_F(XmlRecords, RationalTimeIsFrameExact) {
  // The expected fraction is built from integers alone: frame * num over den, divided by their
  // greatest common divisor. Frame 30 at 30000/1001 gives 30030/30000, and the divisor 30 leaves
  // 1001/1000.
  const struct {
    double rate;
    long long num, den; // seconds per frame
  } rates[] = {{24000.0 / 1001, 1001, 24000}, {24, 1, 24}, {25, 1, 25}, {30000.0 / 1001, 1001, 30000}, {30, 1, 30},
               {48, 1, 48}, {50, 1, 50}, {60000.0 / 1001, 1001, 60000}, {60, 1, 60}};
  for (const auto &r : rates) {
    int failures = 0;
    // A million frames cover more than four hours even at 60 per second. A rate is given up after
    // three failures, which keeps a broken conversion from flooding the log.
    for (long long frame = 0; frame < 1000000 && failures < 3; ++frame) {
      // For frame 0 the divisor is gcd(0, den) = den, so the expected value is 0/1 rather than
      // 0/den.
      const long long n = frame * r.num, gcd = std::gcd(n, r.den);
      // The frame number goes to a time and back to a fraction, so an error in either conversion
      // shows up here.
      const VQRationalTime got = rationalTime(vq_time_from_frames(frame, r.rate), r.rate);
      if (got.numerator != n / gcd || got.denominator != r.den / gcd) {
        ++failures;
        ADD_FAILURE() << "frame " << frame << " at " << r.rate << ": " << got.numerator << "/" << got.denominator;
      }
    }
  }
}

TEST_F(XmlRecords, FormatsAreNamedAndIdentified) {
  // The rate comes in as the rounded decimal 29.97, yet the duration must be the exact 1001/30000.
  auto ntsc = VQXMLClipFormat::formatWithWidth(1920, 1080, 29.97);
  EXPECT_EQ(ntsc->name, "FFVideoFormat1080p2997");
  EXPECT_EQ(ntsc->frameDuration(), "1001/30000s");
  // The text joins width, height and rate with dots, and the rate brings a dot of its own, so
  // splitting at every dot would yield four parts.
  EXPECT_TRUE(ntsc->matchesFormat(QStringLiteral("1920.1080.29.97")));

  // A name needs a known pair of width and height: 2048x1080 has one, 2048x720 does not, but its
  // duration is still given. Name and duration treat the rate separately. 12.5 keeps its digits in
  // the name as "p125" while the duration becomes 1/12s, and 23.976 is rounded to "2398" while the
  // duration is exactly 1001/24000s.
  const struct {
    int width, height;
    double fps;
    const char *name, *duration;
  } cases[] = {
      {1000, 1000, 25, "FFVideoFormatRateUndefined", "1/25s"},
      {2048, 1080, 23.976, "FFVideoFormat2048x1080p2398", "1001/24000s"},
      {2048, 720, 24, "FFVideoFormatRateUndefined", "1/24s"},
      {1280, 720, 59.94, "FFVideoFormat720p5994", "1001/60000s"},
      {720, 480, 29.97, "FFVideoFormatDV720x480p2997", "1001/30000s"},
      {720, 576, 25, "FFVideoFormat720x576p25", "1/25s"},
      {3840, 2160, 50, "FFVideoFormat3840x2160p50", "1/50s"},
      {640, 360, 12, "FFVideoFormat640x360p12", "1/12s"},
      {640, 480, 12.5, "FFVideoFormat640x480p125", "1/12s"},
      {4096, 2160, 47.952, "FFVideoFormat4096x2160p4795", "1001/48000s"},
  };
  for (const auto &c : cases) {
    auto format = VQXMLClipFormat::formatWithWidth(c.width, c.height, c.fps);
    EXPECT_EQ(format->name.toStdString(), c.name) << c.width << "x" << c.height;
    EXPECT_EQ(format->frameDuration().toStdString(), c.duration) << c.fps;
  }

  VQXMLResourceList list;
  // A format that is not in the list yet is appended, and its id is "r" plus its position there.
  auto first = formatForSize(1920, 1080, list, 29.97);
  EXPECT_EQ(first->formatId, "r0");
  // A rate differing only by rounding must find the existing entry, otherwise the export would
  // hold the same format twice.
  EXPECT_EQ(formatForSize(1920, 1080, list, 29.970029), first);
  // The clip takes position 1, so the next format becomes r2: ids count all resources, not just
  // formats. The final size of 3 confirms that the repeated lookup added nothing.
  list.append(VQXMLClip::clipWithName(QStringLiteral("a")));
  auto second = formatForSize(1280, 720, list, 25);
  EXPECT_EQ(second->formatId, "r2");
  EXPECT_EQ(list.size(), 3);
  VQXMLExportContext context;
  EXPECT_EQ(second->resourceString(context),
            "<format id=\"r2\" frameDuration=\"1/25s\" name=\"FFVideoFormat720p25\" height=\"720\" width=\"1280\"/>");
}

TEST_F(XmlRecords, NormalizedFrameRate) {
  const double nan = std::nan("");
  // Rates close to an NTSC rate become the exact quotient, even 29.975, which is about 0.005 away.
  // 47.952, negative rates and zero pass through unchanged. The comparison is exact, so an
  // approximate quotient would fail.
  const struct {
    double rate, normal;
  } cases[] = {{29.975, 30000.0 / 1001}, {29.97, 30000.0 / 1001}, {23.976, 24000.0 / 1001},
               {59.94, 60000.0 / 1001},  {30, 30},                 {47.952, 47.952},
               {-29.97, -29.97},         {0, 0},                   {12.5, 12.5}};
  for (const auto &c : cases) EXPECT_EQ(VQNormalizedFrameRate(c.rate), c.normal) << c.rate;
  // NaN compares unequal to itself, so it cannot be a row of the table above.
  EXPECT_TRUE(std::isnan(VQNormalizedFrameRate(nan)));
}

TEST_F(XmlRecords, RecordsNameAndFind) {
  // Clip names lose their slashes, while the names of text clips keep them.
  EXPECT_EQ(VQXMLClip::clipWithName(QStringLiteral("Scene 1/Take 2"))->name, "Scene 1Take 2");
  EXPECT_EQ(VQXMLTextClip::textClipWithName(QStringLiteral("A/B"))->name, "A/B");
  auto gap = VQXMLGapClip::gapWithStart(1, 2);
  EXPECT_EQ(gap->name, "Gap");
  EXPECT_EQ(gap->clipType(), "gap");

  auto a = VQXMLClip::clipWithName(QStringLiteral("a")), b = VQXMLClip::clipWithName(QStringLiteral("b"));
  // Both clips share one uid on purpose: the lookup returns the first match in list order, and
  // null when there is none.
  a->uid = b->uid = QStringLiteral("u");
  EXPECT_EQ(xmlClipWithUid({a, b}, QStringLiteral("u")), a);
  EXPECT_EQ(xmlClipWithUid({a, b}, QStringLiteral("v")), nullptr);
  // A nested timeline that was not found stays an asset.
  a->hasTimeline = true;
  EXPECT_EQ(a->clipType(), "asset-clip");
  a->timeline = std::make_shared<VQXMLTimeline>();
  EXPECT_EQ(a->clipType(), "ref-clip");
}

TEST_F(XmlRecords, ValuesAreEscapedOnce) {
  // The input counts as plain text, so an "&amp;" already in it turns into "&amp;amp;". Escaping a
  // value twice would therefore corrupt it.
  EXPECT_EQ(VQXMLText::escaped(QStringLiteral("A & B <\"C\"> &amp;")), "A &amp; B &lt;&quot;C&quot;&gt; &amp;amp;");
  // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
  // and "b" is one. Control characters are dropped, but the tab, which XML 1.0 permits, stays.
  EXPECT_EQ(VQXMLText::escaped(QString::fromUtf8("a\x01" "b\tc\x1f\xc3\xa9")), QString::fromUtf8("ab\tc\xc3\xa9"));
  QString lone = QStringLiteral("x");
  // Half a surrogate pair and U+FFFE are not legal XML 1.0 characters, so both are dropped and
  // only "x" is left.
  lone.append(QChar(0xD800));
  lone.append(QChar(0xFFFE));
  EXPECT_EQ(VQXMLText::escaped(lone), "x");
  // This character lies above U+FFFF and is stored as a surrogate pair. A complete pair must
  // survive the filter that removes lone halves.
  EXPECT_EQ(VQXMLText::escaped(QString::fromUtf8("\xf0\x9f\x8e\xac")), QString::fromUtf8("\xf0\x9f\x8e\xac"));
}

TEST_F(XmlRecords, FrameCountsRoundAndSaturate) {
  // Frame 29 at 25 is 1.16 s, whose product with 25 falls just short of 29.
  EXPECT_EQ(VQXMLText::frames(1.16, 25), 29);
  // 1e12 s at 25 is 2.5e13 frames, far beyond 32 bits, so the count stops at the limit instead of
  // wrapping around. NaN counts as frame 0.
  EXPECT_EQ(VQXMLText::frames(1e12, 25), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(VQXMLText::frames(-1e12, 25), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(VQXMLText::frames(std::nan(""), 25), 0);
  // 0.1 * 100 * 16 / 9 is 17.77777..., written with six significant digits and a dot despite the
  // German locale.
  EXPECT_EQ(VQXMLText::g(0.1 * 100 * 16 / 9), "17.7778");
}

TEST_F(XmlRecords, TransformFragments) {
  VQXMLTransformValues identity;
  EXPECT_TRUE(identity.isIdentity());
  VQXMLTransformValues scaled;
  // Even a change of 0.0001 on one axis must be exported, so the identity check may not use a
  // tolerance that wide.
  scaled.scale[1] = 1.0001;
  EXPECT_FALSE(scaled.isIdentity());

  VQXMLTransformValues turned;
  // The rotation is in radians. A quarter turn comes out as 90 in the first form below and as -90
  // in the second, so the two count angles in opposite directions.
  turned.rotation = M_PI / 2;
  turned.translation[0] = 0.5;
  turned.pivot[1] = 0.25;
  const double aspect = 16.0 / 9;
  // The flag selects the single adjust-transform element, indented by eight tabs. Offsets are
  // scaled by 50 here: translation 0.5 gives 25 and pivot 0.25 gives 12.5.
  EXPECT_EQ(VQXMLFragments::transformXml(turned, aspect, true),
            QString(8, QLatin1Char('\t')) +
                "<adjust-transform position=\"25 0\" rotation=\"90\" scale=\"1 1\" anchor=\"0 12.5\"/>\n");
  // The filter form starts without indentation and uses other units: scale 1 is written as 100,
  // and the horizontal centre 0.140625 equals 0.5 / 2 / (16/9).
  EXPECT_EQ(VQXMLFragments::transformXml(turned, aspect, false),
            "<filter>\n"
            "\t<effect>\n"
            "\t\t<name>Basic Motion</name>\n"
            "\t\t<effectid>basic</effectid>\n"
            "\t\t<effectcategory>motion</effectcategory>\n"
            "\t\t<effecttype>motion</effecttype>\n"
            "\t\t<mediatype>video</mediatype>\n"
            "\t\t<parameter>\n"
            "\t\t\t<parameterid>scale</parameterid>\n"
            "\t\t\t<name>Scale</name>\n"
            "\t\t\t<valuemin>0</valuemin>\n"
            "\t\t\t<valuemax>1000</valuemax>\n"
            "\t\t\t<value>100</value>\n"
            "\t\t</parameter>\n"
            "\t\t<parameter>\n"
            "\t\t\t<parameterid>rotation</parameterid>\n"
            "\t\t\t<name>Rotation</name>\n"
            "\t\t\t<valuemin>-8640</valuemin>\n"
            "\t\t\t<valuemax>8640</valuemax>\n"
            "\t\t\t<value>-90</value>\n"
            "\t\t</parameter>\n"
            "\t\t<parameter>\n"
            "\t\t\t<parameterid>center</parameterid>\n"
            "\t\t\t<name>Center</name>\n"
            "\t\t\t<value>\n"
            "\t\t\t\t<horiz>0.140625</horiz>\n"
            "\t\t\t\t<vert>0.5</vert>\n"
            "\t\t\t</value>\n"
            "\t\t</parameter>\n"
            "\t\t<parameter>\n"
            "\t\t\t<parameterid>centerOffset</parameterid>\n"
            "\t\t\t<name>Anchor Point</name>\n"
            "\t\t\t<value>\n"
            "\t\t\t\t<horiz>0</horiz>\n"
            "\t\t\t\t<vert>-0.5</vert>\n"
            "\t\t\t</value>\n"
            "\t\t</parameter>\n"
            "\t</effect>\n"
            "</filter>\n");
}

TEST_F(XmlRecords, CropFragments) {
  EXPECT_TRUE(VQXMLCropValues{}.isEmpty());
  // The first value is the left edge and the last one the top, both as fractions of the picture.
  const VQXMLCropValues crop{0.1, 0, 0, 0.2};
  const QString t = QString(8, QLatin1Char('\t'));
  // In this form the left edge is scaled by the aspect ratio, 0.1 * 100 * 16/9 = 17.7778, while
  // the top is plain percent, 0.2 * 100 = 20. The filter form below writes the left edge as 10,
  // without the aspect.
  EXPECT_EQ(VQXMLFragments::cropXml(crop, 16.0 / 9, true),
            t + "<adjust-crop mode=\"trim\">\n" + t +
                "\t<trim-rect left=\"17.7778\" right=\"0\" bottom=\"0\" top=\"20\"/>\n" + t + "</adjust-crop>\n");
  const QString fcp7 = VQXMLFragments::cropXml(crop, 16.0 / 9, false);
  EXPECT_TRUE(fcp7.startsWith("<filter>\n\t<effect>\n\t\t<name>Crop</name>\n\t\t<effectid>crop</effectid>\n"));
  EXPECT_TRUE(fcp7.contains("\t\t<parameter>\n\t\t\t<parameterid>left</parameterid>\n\t\t\t<name>left</name>\n"
                            "\t\t\t<valuemin>0</valuemin>\n\t\t\t<valuemax>100</valuemax>\n\t\t\t<value>10</value>\n"));
  // The order of the edges is part of the format: top comes before bottom here, whereas the
  // trim-rect above writes bottom first.
  EXPECT_LT(fcp7.indexOf("<parameterid>right"), fcp7.indexOf("<parameterid>top"));
  EXPECT_LT(fcp7.indexOf("<parameterid>top"), fcp7.indexOf("<parameterid>bottom"));
  EXPECT_TRUE(fcp7.contains("<parameterid>top</parameterid>\n\t\t\t<name>top</name>\n\t\t\t<valuemin>0</valuemin>\n"
                            "\t\t\t<valuemax>100</valuemax>\n\t\t\t<value>20</value>"));
  EXPECT_TRUE(fcp7.endsWith("\t\t</parameter>\n\t</effect>\n</filter>\n"));
}

TEST_F(XmlRecords, TitleStylesCountAcrossTitles) {
  vq_attributed_string text = vq_attributed_string::from_utf8("Hi <&> you", 10);
  vq_text_attributes bold;
  bold.font = vq_text_font{"Helvetica", "Bold", 48};
  bold.foreground = vq_text_color::grey(1, 1);
  bold.paragraph = vq_paragraph_style{2, 0, 0};
  // A range is a start and a length, counted in unescaped characters: 0 to 5 is "Hi <&>", and the
  // remaining four are " you".
  text.add_attributes({0, 6}, bold);
  vq_text_attributes outlined;
  outlined.stroke_color = vq_text_color::rgb(1, 0.5, 0, 1);
  outlined.stroke_width = -3;
  outlined.kern = 1.5;
  outlined.background = vq_text_color::rgb(0, 0, 0, 0.25);
  text.add_attributes({6, 4}, outlined);

  // The caller owns the counter and passes it from title to title, which keeps style ids unique
  // within an export. Two runs starting at 5 take ts5 and ts6 and leave it at 7.
  int counter = 5;
  const QString j = QString(8, QLatin1Char('\t'));
  EXPECT_EQ(VQXMLFragments::titleXml(text, counter),
            j + "<text>\n" + j + "\t<text-style ref=\"ts5\">Hi &lt;&amp;&gt;</text-style>\n" + j +
                "\t<text-style ref=\"ts6\"> you</text-style>\n" + j + "</text>\n" + j +
                "<text-style-def id=\"ts5\">\n" + j +
                "\t<text-style  font=\"Helvetica\" fontFace=\"Bold\" fontSize=\"48\" fontColor=\"1 1 1 1\" "
                "alignment=\"center\"/>\n" +
                j + "</text-style-def>\n" + j + "<text-style-def id=\"ts6\">\n" + j +
                "\t<text-style  backgroundColor=\"0 0 0 0.25\" strokeColor=\"1 0.5 0 1\" strokeWidth=\"-3\" "
                "kerning=\"1.5\"/>\n" +
                j + "</text-style-def>\n");
  EXPECT_EQ(counter, 7);
  // An empty title has no runs, so it writes an empty text element, defines no style and uses up
  // no id.
  EXPECT_EQ(VQXMLFragments::titleXml(vq_attributed_string(), counter), j + "<text>\n" + j + "</text>\n");
  EXPECT_EQ(counter, 7);
}

} // namespace
