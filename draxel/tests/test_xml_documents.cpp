// The FCPXML and xmeml documents written from clip records: byte-exact against
// hand-written documents, and read back with libxml2 for what peers rely on.

#include "timeline_model/VQFCP7Document.h"
#include "timeline_model/VQFCPXMLDocument.h"
#include "timeline_model/VQXMLExportContext.h"
#include "timeline_model/VQXMLFragments.h"
#include "timeline_model/VQXMLSpine.h"

#include "xml_export_fixtures.h"
#include "xml_test_support.h"

#include <gtest/gtest.h>

#include <limits>

#include <clocale>
#include <set>

namespace {

// Writes small clip timelines as FCPXML and as xmeml and checks the text, some documents whole
// against golden files and others by queries on the parsed result. A test fills a resource list
// with clips, arranges their ids in tracks and passes both to one of two helpers, which return the
// text and that call's warnings. The fixture asks for a German locale, whose decimal comma would
// spoil numbers formatted through the C library.
class XmlDocuments : public ::testing::Test {
protected:
  void SetUp() override {
    // setlocale returns a pointer whose text a later call may change, so the name is copied before
    // the switch. If the German locale is not installed, the next call returns null and leaves the
    // locale alone.
    previous_ = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
  }
  void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }
  std::string previous_;
};

// A new context for each call keeps the warnings of one document out of the next, so the counts in
// the tests are for a single document.
QString fcpx(const VQXMLTimeline &timeline, VQXMLResourceList &list, QStringList *warnings = nullptr) {
  VQXMLExportContext context;
  const QString text = VQFCPXMLDocument::documentString(context, timeline, list);
  if (warnings) *warnings = context.warnings;
  return text;
}

// The export size is given here because xmeml sequences take their frame size from it; a nested
// timeline whose clip has no size gets 1920 as well.
QString fcp7(const std::shared_ptr<VQXMLTimeline> &timeline, const VQXMLResourceList &list,
             QStringList *warnings = nullptr) {
  VQXMLExportContext context;
  const QString text = VQFCP7Document::documentString(context, timeline, list, QSizeF(1920, 1080));
  if (warnings) *warnings = context.warnings;
  return text;
}

// Every element id is unique and every reference names an element of its kind
// written before it (FCPXML: resources; xmeml: full file and sequence elements).
void expectReferencesResolve(const XmlDocument &doc) {
  // An xmeml file or sequence without child elements is a reference that repeats an id on purpose,
  // so such elements are left out of the uniqueness check. A set smaller than the list means a
  // duplicate.
  const QStringList ids = doc.values(QStringLiteral("//*[not(self::file or self::sequence) or *]/@id"));
  EXPECT_EQ(std::set<QString>(ids.begin(), ids.end()).size(), size_t(ids.size())) << ids.join(' ').toStdString();
  const struct {
    const char *refs, *kind;
  } kinds[] = {{"//asset-clip/@ref", "asset"}, {"//ref-clip/@ref", "media"}, {"//title/@ref", "effect"},
               {"//asset/@format", "format"}, {"//sequence/@format", "format"}};
  for (const auto &k : kinds)
    for (const QString &ref : doc.values(QLatin1String(k.refs)))
      EXPECT_EQ(doc.number(QStringLiteral("count(//resources/%1[@id='%2'])").arg(QLatin1String(k.kind), ref)), 1)
          << k.refs << " " << ref.toStdString();
  // The [1] takes the first element with the id in document order. It must have children, so the
  // full element has to come before the empty ones that refer to it.
  for (const char *kind : {"file", "sequence"})
    for (const QString &id : doc.values(QStringLiteral("//%1[not(*)]/@id").arg(QLatin1String(kind))))
      EXPECT_GT(doc.number(QStringLiteral("count((//%1[@id='%2'])[1]/*)").arg(QLatin1String(kind), id)), 0)
          << id.toStdString();
}

// Two clips on a spine with a gap before each, a title, and connected clips on
// both sides of the spine track.
struct SpineFixture {
  VQXMLResourceList list;
  // The middle track is the spine: a covers 2 s to 4 s and the title starts at 5 s, which leaves
  // gaps from 0 s to 2 s and from 4 s to 5 s. b at 3 s and c at 2.5 s both start while a is
  // running.
  std::shared_ptr<VQXMLTimeline> timeline = xmlTimeline(QStringLiteral("Cut \"1\""), 25, 6, {{"b"}, {"a", "t"}, {"c"}});
  SpineFixture() {
    formatForSize(1920, 1080, list, 25);
    auto a = addXmlClip(list, {.uid = "a", .name = "A & <B>", .path = "file:///m/a%20b.mov", .width = 1920, .audio = true, .channels = 2,
                               .assetStart = 3600, .offset = 2, .start = 3601, .duration = 2, .timecode = 3600});
    VQXMLTransformValues half;
    half.scale[0] = half.scale[1] = 0.5;
    // The last argument is true for text that goes into FCPXML; the xmeml test below passes false.
    a->transformXmlStr = VQXMLFragments::transformXml(half, 16.0 / 9, true);
    a->cropXmlStr = VQXMLFragments::cropXml({0.1, 0, 0, 0}, 16.0 / 9, true);
    auto title = VQXMLTextClip::textClipWithName(QStringLiteral("t"));
    vq_attributed_string text = vq_attributed_string::from_utf8("Fin", 3);
    vq_text_attributes white;
    white.foreground = vq_text_color::rgb(1, 1, 1, 1);
    text.add_attributes({0, 3}, white);
    int styles = 0;
    title->xmlString = VQXMLFragments::titleXml(text, styles);
    addXmlClip(list, {.uid = "t", .name = "t", .width = 0, .height = 0, .fps = 0, .video = false, .offset = 5,
                      .enabled = false},
               title);
    // Titles have no format of their own in an export: undo the one added.
    list.removeAll(title->format);
    // The title would otherwise still point at a format that the list no longer has. Its id is
    // then set by hand to r2, the one after clip a's r1.
    title->format.reset();
    title->clipId = QStringLiteral("r2");
    addXmlClip(list, {.uid = "b", .name = "b", .path = "file:///m/b.mov", .width = 1280, .height = 720,
                      .assetDuration = 5, .offset = 3});
    addXmlClip(list, {.uid = "c", .name = "c", .path = "file:///m/c.wav", .width = 0, .height = 0, .fps = 0,
                      .video = false, .audio = true, .channels = 2, .assetDuration = 12.5, .offset = 2.5});
  }
};

TEST_F(XmlDocuments, EmptyTimelineMatchesItsGolden) {
  VQXMLResourceList list;
  formatForSize(1920, 1080, list, 25);
  EXPECT_EQ(fcpx(*xmlTimeline(QStringLiteral("A/B"), 25, 0, {}), list), xmlGolden("empty_timeline.fcpxml"));
}

TEST_F(XmlDocuments, SpineAndLanesMatchTheirGolden) {
  SpineFixture f;
  QStringList warnings;
  const QString text = fcpx(*f.timeline, f.list, &warnings);
  EXPECT_EQ(text, xmlGolden("spine_and_lanes.fcpxml"));
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
  EXPECT_EQ(xmllintErrors(text), QString());
  XmlDocument doc(text);
  ASSERT_TRUE(doc.ok()) << doc.error().toStdString();
  expectReferencesResolve(doc);
  EXPECT_EQ(doc.values("//asset-clip[@ref='r1']/@name"), QStringList{"A & <B>"});
  EXPECT_EQ(doc.values("//event/@name"), QStringList{"Cut \"1\""});
}

TEST_F(XmlDocuments, CutsMatchTheirGolden) {
  VQXMLResourceList list;
  auto a = addXmlClip(list, {.uid = "a", .name = "A & <B>", .path = "file:///m/a%20b.mov", .width = 1920, .audio = true, .channels = 2,
                             .offset = 4, .start = 1, .duration = 2, .timecode = 3600});
  a->cropXmlStr = VQXMLFragments::cropXml({0.1, 0, 0, 0}, 16.0 / 9, false);
  // Frame 29 at 25 fps: 1.16 s, whose product with the rate falls short of 29.
  addXmlClip(list, {.uid = "c", .name = "c", .path = "file:///m/c.wav", .width = 0, .height = 0, .fps = 0,
                    .video = false, .audio = true, .channels = 2, .assetDuration = 12.5, .duration = 1.16});
  // Cutting 1.16 * 25 down to an integer would give 28 frames instead of 29, so the length has to
  // be rounded.
  const QString text = fcp7(xmlTimeline(QStringLiteral("Cut/1"), 25, 6, {{"a", "c"}}), list);
  EXPECT_EQ(text, xmlGolden("cuts.xml"));
  EXPECT_EQ(xmllintErrors(text), QString());
}

TEST_F(XmlDocuments, NestedTimelinesBecomeMediaAndSequences) {
  VQXMLResourceList list;
  formatForSize(1920, 1080, list, 29.97);
  // The exact rate is 30000/1001, while the format above was asked for as 29.97; both must lead to
  // the same format, r0 below.
  auto scene = xmlTimeline(QStringLiteral("Scene/1"), 30000.0 / 1001, 2, {{"inner"}});
  auto nested = addXmlClip(list, {.uid = "n", .name = "Scene 1", .width = 0, .height = 0, .fps = 0, .video = false,
                                  .duration = 2, .projFPS = 30000.0 / 1001});
  nested->hasTimeline = true;
  nested->timeline = scene;
  // The same nested timeline shown a second time is one more model object.
  auto again = addXmlClip(list, {.uid = "n2", .name = "Scene 1", .width = 0, .height = 0, .fps = 0, .video = false,
                                 .offset = 2, .duration = 2, .projFPS = 30000.0 / 1001});
  again->hasTimeline = true;
  again->timeline = scene;
  addXmlClip(list, {.uid = "inner", .name = "inner", .path = "file:///m/i.mov", .fps = 29.97, .audio = true,
                    .channels = 2, .offset = 0.5, .duration = 1, .projFPS = 30000.0 / 1001});
  auto main = xmlTimeline(QStringLiteral("Main"), 30000.0 / 1001, 4, {{"n", "n2"}});

  XmlDocument fcpxDoc(fcpx(*main, list));
  ASSERT_TRUE(fcpxDoc.ok()) << fcpxDoc.error().toStdString();
  expectReferencesResolve(fcpxDoc);
  // FCPXML gets one media element for each showing, so the shared timeline is written twice, both
  // times with the format r0.
  EXPECT_EQ(fcpxDoc.values("//resources/media/@id"), (QStringList{"r2", "r3"}));
  EXPECT_EQ(fcpxDoc.values("//resources/media/sequence/@format"), (QStringList{"r0", "r0"}));
  EXPECT_EQ(fcpxDoc.values("//project//ref-clip/@offset"), (QStringList{"0s", "2s"}));
  // Arranged twice, the nested spine is the same each time.
  EXPECT_EQ(fcpxDoc.values("//resources/media[1]/sequence/spine"),
            fcpxDoc.values("//resources/media[2]/sequence/spine"));
  // The inner time is kept as the fraction 1/2 s and does not move with the outer clip, which sits
  // at 2 s.
  EXPECT_EQ(fcpxDoc.values("//resources/media[2]//asset-clip/@offset"), QStringList{"1/2s"});
  EXPECT_EQ(fcpxDoc.values("//resources/format[@id='r0']/@frameDuration"), QStringList{"1001/30000s"});

  const QString text = fcp7(main, list);
  EXPECT_EQ(xmllintErrors(text), QString());
  XmlDocument doc(text);
  ASSERT_TRUE(doc.ok()) << doc.error().toStdString();
  expectReferencesResolve(doc);
  // Written in full at its first clip item, referred to afterwards; sized by the export.
  EXPECT_EQ(doc.values("//sequence[*]/@id"), (QStringList{"sequence-1", "sequence-2"}));
  // Four clip items show the nested timeline: the first holds it in full and the other three refer
  // to it. With the two items of the inner clip, that makes the six ids checked at the end.
  EXPECT_EQ(doc.values("//sequence[not(*)]/@id"), (QStringList{"sequence-2", "sequence-2", "sequence-2"}));
  EXPECT_EQ(doc.values("//sequence[@id='sequence-2']/name"), QStringList{"Scene1"});
  EXPECT_EQ(doc.values("//sequence[@id='sequence-2']//format/samplecharacteristics/width"), QStringList{"1920"});
  // A timebase of 30 with ntsc TRUE stands for 30000/1001 frames a second. At that rate 0.5 s is
  // 14.985 frames, hence the start of 15 for the inner clip.
  EXPECT_EQ(doc.values("/xmeml/sequence/rate/timebase"), QStringList{"30"});
  EXPECT_EQ(doc.values("/xmeml/sequence/rate/ntsc"), QStringList{"TRUE"});
  EXPECT_EQ(doc.values("//clipitem[name='inner']/start"), (QStringList{"15", "15"}));
  EXPECT_EQ(doc.values("//clipitem/@id"),
            (QStringList{"clipitem-1", "clipitem-2", "clipitem-3", "clipitem-4", "clipitem-5", "clipitem-6"}));
}

TEST_F(XmlDocuments, SpineKeepsEveryClip) {
  // Audio only: the last track holding a record is the spine.
  {
    VQXMLResourceList list;
    formatForSize(1920, 1080, list, 25);
    // y starts at 1 s on the last track that holds a clip, so the spine begins with a gap, and x
    // at 0 s hangs in that gap on lane 1.
    for (const char *uid : {"x", "y"})
      addXmlClip(list, {.uid = uid, .name = uid, .path = QStringLiteral("file:///m/%1.wav").arg(uid), .width = 0,
                        .height = 0, .fps = 0, .video = false, .audio = true, .channels = 1,
                        .offset = uid[0] == 'x' ? 0.0 : 1.0});
    XmlDocument doc(fcpx(*xmlTimeline("Sound", 25, 2, {{"x"}, {"y"}, {}}), list));
    EXPECT_EQ(doc.values("//spine/asset-clip/@name"), QStringList{"y"});
    EXPECT_EQ(doc.values("//spine/gap/asset-clip/@lane"), QStringList{"1"});
  }
  // A clip covered by its predecessor: moved to its end, never a negative length.
  {
    VQXMLResourceList list;
    formatForSize(1920, 1080, list, 25);
    addXmlClip(list, {.uid = "long", .name = "long", .path = "file:///m/l.mov", .duration = 4});
    addXmlClip(list, {.uid = "part", .name = "part", .path = "file:///m/p.mov", .offset = 3.5, .start = 2, .duration = 2});
    addXmlClip(list, {.uid = "inside", .name = "inside", .path = "file:///m/i.mov", .offset = 1, .duration = 1});
    addXmlClip(list, {.uid = "next", .name = "next", .path = "file:///m/n.mov", .offset = 7, .duration = 1});
    XmlDocument doc(fcpx(*xmlTimeline("Overlap", 25, 8, {{"long", "part", "inside", "next"}}), list));
    // Track order is kept, not sorted by offset. "part" wants 3.5 s to 5.5 s, moves to 4 s and
    // keeps 1.5 s. "inside" would end at 2 s, so it lands at 5.5 s with a length of 0. A gap of
    // 1.5 s then fills the time up to "next" at 7 s.
    EXPECT_EQ(doc.values("//spine/*/@offset"), (QStringList{"0s", "4s", "11/2s", "11/2s", "7s"}));
    EXPECT_EQ(doc.values("//spine/*/@duration"), (QStringList{"4s", "3/2s", "0s", "3/2s", "1s"}));
    EXPECT_EQ(doc.values("//spine/asset-clip[@name='part']/@start"), QStringList{"2s"});
  }
}

TEST_F(XmlDocuments, ClipsAtNoNumberAreLeftOutWithAWarning) {
  VQXMLResourceList list;
  formatForSize(1920, 1080, list, 25);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  addXmlClip(list, {.uid = "a", .name = "a", .path = "file:///m/a.mov", .duration = 2});
  addXmlClip(list, {.uid = "nanOffset", .name = "nanOffset", .path = "file:///m/b.mov", .offset = nan, .duration = 1});
  addXmlClip(list, {.uid = "c", .name = "c", .path = "file:///m/c.mov", .offset = 2, .duration = 2});
  addXmlClip(list, {.uid = "infLength", .name = "infLength", .path = "file:///m/d.mov", .offset = 4, .duration = inf});
  addXmlClip(list, {.uid = "lane", .name = "lane", .path = "file:///m/e.mov", .offset = nan, .duration = 1});
  QStringList warnings;
  // NaN compares false with every number, so such a clip has to be taken out before times are
  // compared.
  XmlDocument doc(fcpx(*xmlTimeline("Damaged", 25, 4, {{"lane"}, {"a", "nanOffset", "c", "infLength"}}), list, &warnings));
  ASSERT_TRUE(doc.ok()) << doc.error().toStdString();
  // The spine runs forwards in time with the usable clips only.
  EXPECT_EQ(doc.values("//spine/*/@name"), (QStringList{"a", "c"}));
  EXPECT_EQ(doc.values("//spine/*/@offset"), (QStringList{"0s", "2s"}));
  EXPECT_EQ(doc.number("count(//asset-clip[@name='lane'])"), 0);
  ASSERT_EQ(warnings.size(), 3) << warnings.join('\n').toStdString();
  // The spine's clips are reported before the connected one, although the lane's track is listed
  // first.
  EXPECT_TRUE(warnings[0].contains("\"nanOffset\""));
  EXPECT_TRUE(warnings[1].contains("\"infLength\""));
  EXPECT_TRUE(warnings[2].contains("\"lane\""));
}

// Any time of a clip that is no finite number of frames (its place, its
// length, where it starts in its media, its media's own times) leaves the clip
// out of both documents with one warning each; no integer is made from it.
TEST_F(XmlDocuments, ClipsWithANonFiniteTimeAreAbsentFromBothDocuments) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  // A start of 1e9 s is finite, but at 25 fps it makes 25,000,000,000 frames, beyond the
  // 2,147,483,647 of a signed 32-bit integer.
  const struct {
    const char *what;
    XmlClipFacts facts;
  } cases[] = {
      {"source start -inf", {.start = -inf}},
      {"source start nan", {.start = nan}},
      {"source start past 32 bits", {.start = 1e9}},
      {"offset +inf", {.offset = inf}},
      {"length -inf", {.duration = -inf}},
      {"media length inf", {.assetDuration = inf}},
      {"timecode nan", {.timecode = nan}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    VQXMLResourceList list;
    formatForSize(1920, 1080, list, 25);
    addXmlClip(list, {.uid = "good", .name = "good", .path = "file:///m/good.mov", .audio = true, .channels = 2,
                      .offset = 0, .duration = 2});
    XmlClipFacts bad = c.facts;
    bad.uid = bad.name = "broken";
    bad.path = "file:///m/broken.mov";
    bad.audio = true, bad.channels = 2;
    // Places the broken clip after the good one, which ends at 2 s. A case that sets its own
    // offset keeps it.
    if (bad.offset == 0) bad.offset = 2;
    addXmlClip(list, bad);
    const auto timeline = xmlTimeline("Cut", 25, 4, {{"good", "broken"}});
    for (bool fcpxDialect : {true, false}) {
      QStringList warnings;
      const QString text = fcpxDialect ? fcpx(*timeline, list, &warnings) : fcp7(timeline, list, &warnings);
      XmlDocument doc(text);
      ASSERT_TRUE(doc.ok()) << doc.error().toStdString();
      // The name is searched for in the whole text, so the clip's media entry has to be missing
      // too, not only the clip.
      EXPECT_FALSE(text.contains("broken")) << text.toStdString();
      // These are the leading digits of the largest 32-bit integer, and of the smallest, which a
      // cast from NaN or an infinity can leave behind.
      EXPECT_FALSE(text.contains("2147483")) << text.toStdString();
      if (fcpxDialect) EXPECT_EQ(doc.number("count(//asset-clip[@name='good'])"), 1);
      else EXPECT_EQ(doc.number("count(//clipitem[name='good'])"), 2); // its video and its audio
      ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
      EXPECT_TRUE(warnings[0].contains("\"broken\""));
    }
  }
  // A sequence of no valid length or start ends with its last clip and starts at 0.
  VQXMLResourceList list;
  formatForSize(1920, 1080, list, 25);
  addXmlClip(list, {.uid = "good", .name = "good", .path = "file:///m/good.mov", .offset = 1, .duration = 2});
  auto timeline = xmlTimeline("Endless", 25, inf, {{"good"}});
  timeline->bgn = nan;
  QStringList warnings;
  XmlDocument doc(fcp7(timeline, list, &warnings));
  ASSERT_TRUE(doc.ok()) << doc.error().toStdString();
  // The good clip ends at 1 + 2 = 3 s, which is frame 75 at 25 fps.
  EXPECT_EQ(doc.values("/xmeml/sequence/duration"), QStringList{"75"});
  EXPECT_EQ(doc.values("/xmeml/sequence/timecode/frame"), QStringList{"0"});
  EXPECT_EQ(warnings.size(), 2) << warnings.join('\n').toStdString();
}

TEST_F(XmlDocuments, ConnectedClipsFindTheirSpineClip) {
  VQXMLResourceList list;
  formatForSize(1920, 1080, list, 25);
  addXmlClip(list, {.uid = "s1", .name = "s1", .path = "file:///m/1.mov", .offset = 2, .start = 10, .duration = 2});
  auto title = VQXMLTextClip::textClipWithName(QStringLiteral("Title"));
  addXmlClip(list, {.uid = "s2", .name = "Title", .video = true, .offset = 4, .duration = 1}, title);
  const struct {
    const char *uid;
    double offset;
  } connected[] = {{"atEnd", 4}, {"overGap", 0.5}, {"early", -1}, {"underTitle", 4.5}, {"late", 9}};
  for (const auto &c : connected)
    addXmlClip(list, {.uid = c.uid, .name = c.uid, .path = QStringLiteral("file:///m/%1.mov").arg(c.uid),
                      .offset = c.offset, .duration = 1});
  QStringList warnings;
  const QString text = fcpx(*xmlTimeline("Lanes", 25, 10, {{"atEnd", "overGap", "early", "underTitle", "late"}, {"s1", "s2"}}),
                            list, &warnings);
  XmlDocument doc(text);
  ASSERT_TRUE(doc.ok()) << doc.error().toStdString();
  // At the very end of a clip it belongs to that clip, in the clip's media time.
  EXPECT_EQ(doc.values("//asset-clip[@name='s1']/asset-clip/@name"), QStringList{"atEnd"});
  // s1 covers 2 s to 4 s and starts at 10 s in its media, so 4 s on the timeline is 10 + (4 - 2) =
  // 12 s. The title starts at 4 s too, but the clip that ends there takes precedence.
  EXPECT_EQ(doc.values("//asset-clip[@name='atEnd']/@offset"), QStringList{"12s"});
  EXPECT_EQ(doc.values("//asset-clip[@name='atEnd']/@lane"), QStringList{"1"});
  EXPECT_EQ(doc.values("//gap[1]/asset-clip/@name"), QStringList{"overGap"});
  EXPECT_EQ(doc.values("//gap[1]/asset-clip/@offset"), QStringList{"1/2s"});
  // Past the spine's end a final gap carries it.
  EXPECT_EQ(doc.values("//spine/gap[last()]/@offset"), QStringList{"5s"});
  // The spine ends at 5 s with the title. The last gap runs from there to 10 s, and the clip at 9
  // s lies 4 s into it.
  EXPECT_EQ(doc.values("//spine/gap[last()]/@duration"), QStringList{"5s"});
  EXPECT_EQ(doc.values("//spine/gap[last()]/asset-clip/@offset"), QStringList{"4s"});
  // What cannot be written is named.
  EXPECT_EQ(doc.number("count(//asset-clip[@name='early' or @name='underTitle'])"), 0);
  // "early" starts before the timeline does, and "underTitle" falls on a title, which is not given
  // connected clips here. The second warning therefore names the title as well.
  ASSERT_EQ(warnings.size(), 2);
  EXPECT_TRUE(warnings[0].contains("\"early\""));
  EXPECT_TRUE(warnings[1].contains("\"underTitle\"") && warnings[1].contains("\"Title\""));
}

TEST_F(XmlDocuments, NamesComeBackAsWritten) {
  const QString name = QString::fromUtf8("Sc\xc3\xa8ne <1> & \"Caf\xc3\xa9\" '\xe2\x80\x94' \xf0\x9f\x8e\xac\tend");
  // The literal is split because a hex escape takes in the hex digits that follow it: "\x07f"
  // would swallow the f of "form".
  const QString control = QString::fromUtf8("bell\x07" "form\x0c" "feed");
  VQXMLResourceList list;
  formatForSize(1920, 1080, list, 25);
  // The path mixes percent escapes, which must stay as they are, with a bare & and quotes, which
  // must survive the XML escaping.
  addXmlClip(list, {.uid = "a", .name = name, .path = "file:///m/%3C1%3E&x=\"2\".mov", .audio = true, .channels = 2});
  addXmlClip(list, {.uid = "b", .name = control, .path = "file:///m/b.mov", .offset = 1});
  auto timeline = xmlTimeline(name, 25, 2, {{"a", "b"}});
  // A parser turns a literal tab in an attribute into a single space, so four spaces are expected
  // in its place in both documents.
  const QString expected = QString(name).replace('\t', "    ");
  for (bool fcpxDialect : {true, false}) {
    const QString text = fcpxDialect ? fcpx(*timeline, list) : fcp7(timeline, list);
    EXPECT_EQ(xmllintErrors(text), QString()) << fcpxDialect;
    XmlDocument doc(text);
    ASSERT_TRUE(doc.ok()) << doc.error().toStdString();
    EXPECT_FALSE(text.contains('\t'));
    if (fcpxDialect) {
      EXPECT_EQ(doc.values("//asset[@id='r1']/@name"), QStringList{expected});
      EXPECT_EQ(doc.values("//asset[@id='r1']/@src"), QStringList{"file:///m/%3C1%3E&x=\"2\".mov"});
      // XML 1.0 allows neither U+0007 nor U+000C, even as a character reference, so both are
      // dropped from the name.
      EXPECT_EQ(doc.values("//asset[@id='r2']/@name"), QStringList{"bellformfeed"});
      EXPECT_EQ(doc.values("//project/@name"), QStringList{QString(expected).remove('/')});
    } else {
      EXPECT_EQ(doc.values("//video//clipitem/name"), (QStringList{expected, "bellformfeed"}));
      EXPECT_EQ(doc.values("//file[@id='file-1']/pathurl"), QStringList{"file:///m/%3C1%3E&x=\"2\".mov"});
    }
  }
}
} // namespace
