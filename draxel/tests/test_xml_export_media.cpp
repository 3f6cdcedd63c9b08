// Exporting a real library: media written by the ffmpeg program, three tracks
// with a nested scene, a title, a transform and a crop, collected and written
// in both dialects, then read back with libxml2 and the edit-list importer.

#include "timeline_model/VQFCP7Document.h"
#include "timeline_model/VQXMLClipMaker.h"
#include "timeline_model/VQXMLCollect.h"
#include "timeline_model/VQXMLExportContext.h"
#include "timeline_model/VQXMLModelTimeline.h"
#include "timeline_model/VQTimelineModel.h"

#include "xml_export_fixtures.h"
#include "xml_test_support.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_framing.h"
#include "vqbase/vq_media.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_transform.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_edl.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_text_generator.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <deque>

namespace {

vq_sptr<zi_string> S(const char *s) { return zi_string::create(s); }
// Every call appends a new string, even for a name seen before, and nothing is removed, so a
// returned reference stays valid until the program exits. Appending to a deque leaves references
// to its elements intact, whereas a growing vector would move them while one braced list is still
// asking for further keys.
const vq_sptr<zi_string> &key(const char *k) {
  static std::deque<vq_sptr<zi_string>> keys; // stable addresses for the dictionary builder
  keys.push_back(S(k));
  return keys.back();
}
vq_sptr<zi_object> number(double v) { return vq_sptr<zi_object>(vq_value_of<double>({v})); }
// The temporary byte array lives until the end of the full expression, so the pointer handed to S
// is valid for the whole call.
vq_sptr<zi_object> text(const QString &s) { return vq_sptr<zi_object>(S(s.toUtf8().constData())); }

// Runs the ffmpeg program once per argument list, all at the same time.
bool ffmpeg(const QList<QStringList> &runs) {
  // QProcess can be neither copied nor moved, so the vector holds pointers and may grow freely.
  std::vector<std::unique_ptr<QProcess>> processes;
  for (const QStringList &args : runs) {
    processes.push_back(std::make_unique<QProcess>());
    // With -nostdin the parallel runs do not read the terminal, and -y overwrites an existing file
    // instead of asking.
    processes.back()->start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y"} + args);
  }
  bool ok = true;
  // The wait stands first in the chain and the old ok last, so each process is waited for even
  // after an earlier one has failed. The exit status and code are read only once the wait has
  // succeeded. The limit of 60000 ms applies to each wait, not to the whole batch.
  for (auto &process : processes)
    ok = process->waitForFinished(60000) && process->exitStatus() == QProcess::NormalExit &&
         process->exitCode() == 0 && ok;
  // A QProcess kills a program that is still running when it is destroyed, so a run that timed out
  // ends as the vector goes out of scope.
  return ok;
}

// A null dictionary or a missing value reads as 0, which lets callers test for presence with a
// plain comparison. It also means that a 0 cannot be told from an absent entry.
double element(const vq_sptr<zi_dict> &info, const vq_sptr<zi_string> &k, unsigned index = 0) {
  auto value = info ? info->value_as<zi_value>(k) : nullptr;
  return value ? value->element_as<double>(index) : 0;
}

// An asset over a media file as the library holds one: its description, the
// kinds of media found and the loader graph as its object.
vq_sptr<zi_asset> mediaAsset(const QString &path, const QString &name) {
  vq_sptr<zi_media> media = vq_media_info_create(S(path.toUtf8().constData()));
  vq_sptr<zi_dict> info = media ? media->_info() : nullptr;
  // Either sign is enough: a positive time scale, or a second dimension above 1 for media that
  // reports a size but no time scale. Missing entries read as 0, so a file with neither gets no
  // video kind.
  const bool video = element(info, MediaVideoTimeScaleKey()) > 0 || element(info, MediaVideoDimensionsKey(), 1) > 1;
  const bool audio = element(info, MediaAudioComponentsKey()) > 0;
  QStringList kinds;
  if (video) kinds << "video";
  if (audio) kinds << "audio";
  // Width and height are forced to 0 without video. The URL is fully encoded, so "A & <1>.mov" is
  // stored ending in "A%20&%20%3C1%3E.mov", which the FCPXML test looks for.
  auto meta = vq_dict_of({{key("name"), text(name)},
                          {key("url"), text(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded))},
                          {key("type"), text(kinds.join(','))},
                          {key("width"), number(video ? element(info, MediaVideoDimensionsKey(), 0) : 0)},
                          {key("height"), number(video ? element(info, MediaVideoDimensionsKey(), 1) : 0)},
                          {key("timescale"), number(element(info, MediaVideoTimeScaleKey()))},
                          {key("start"), number(element(info, MediaTimeRangeKey(), 0))},
                          {key("end"), number(element(info, MediaTimeRangeKey(), 1))},
                          {zi_asset_loader::kMediaInfoKey(), vq_sptr<zi_object>(info)}});
  return zi_asset::create(zi_handle::create(), meta, zi_asset_loader::create_wgraph(info));
}

// The pin of a graph's node given a constant value.
vq_sptr<zi_graph> withValue(const vq_sptr<zi_graph> &graph, const vq_sptr<zi_vpin> &pin, const vq_sptr<zi_value> &value) {
  // The change is made on an editable graph created from the argument, and the result is what this
  // function returns, so callers must go on with the returned graph. The pin should come from the
  // graph passed in, which is why SetUp looks its nodes up again before each edit.
  vq_sptr<zi_mgraph> editing = zi_mgraph::create(graph);
  vq_sptr<zi_pin> constant = pin->_set_value(zi_context::create(nullptr, vq_timestamp(0.0), nullptr), value);
  editing->_connect(constant, pin);
  return editing->_graph();
}

// The source range is given the same length as the timeline range, so the clip plays at normal
// speed: begin 0, end 1 and srcIn 0.2 show source time 0.2 to 1.2. The clip holds only the asset's
// handle, so the asset must also be added to the library. The kind "video" is passed for the sound
// clip too.
vq_sptr<zi_segment> segment(const vq_sptr<zi_asset> &asset, const vq_sptr<zi_graph> &graph, double begin, double end,
                            double srcIn = 0) {
  vq_sptr<zi_clip> clip = zi_clip::create(asset->_handle(), graph, S("video"));
  return zi_segment::create(clip, vq_timestamp(begin), vq_timestamp(end), vq_timestamp(srcIn),
                            vq_timestamp(srcIn + end - begin));
}

vq_sptr<zi_track> track(std::initializer_list<vq_sptr<zi_segment>> segments) {
  std::vector<vq_sptr<zi_segment>> list(segments);
  return zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_sptr<zi_object>(vq_array_from(list))}}));
}

// A rate of 0 stands for a group without a rate of its own. The nested scene is made that way, and
// the tests expect its times on the frames of the 25 fps main timeline.
vq_sptr<zi_asset> groupAsset(const QString &name, double rate, std::initializer_list<vq_sptr<zi_track>> tracks) {
  std::vector<vq_sptr<zi_track>> list(tracks);
  auto group = zi_storygroup::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_sptr<zi_object>(vq_array_from(list))},
                                                 {zi_timeline::kTimescaleKey(), number(rate)},
                                                 {zi_group::kLevelKey(), text("Scene")}}));
  return zi_asset::create(zi_handle::create(), vq_dict_of({{key("name"), text(name)}, {key("type"), text("group")}}),
                          group);
}

// Media of four kinds, a scene nested in a main timeline, a title over the
// first clip and a sound under everything.
class XmlExportMedia : public ::testing::Test {
protected:
  // Runs once for the suite, so both tests share the files while SetUp rebuilds the assets and the
  // library for each test. The outcome is kept in ready_ because the check that fails a test is
  // made in SetUp.
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir;
    const QString d = dir_->path();
    // Each file brings its own case: a name that needs escaping plus a start timecode of one hour,
    // an NTSC rate of 30000/1001, sound without picture, and a single still frame.
    ready_ = ffmpeg({{"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=0.4", "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=48000:duration=0.4", "-ac", "2", "-c:v", "libx264", "-preset",
                     "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-timecode", "01:00:00:00", "-shortest",
                     d + "/A & <1>.mov"},
                     {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30000/1001:duration=0.4", "-c:v", "libx264",
                     "-preset", "ultrafast", "-pix_fmt", "yuv420p", d + "/b.mp4"},
                     {"-f", "lavfi", "-i", "sine=frequency=220:sample_rate=48000:duration=3", "-ac", "2",
                     d + "/c.wav"},
                     {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=1", "-frames:v", "1", d + "/d.png"}});
  }
  static void TearDownTestSuite() {
    // Deleting the QTemporaryDir also removes the directory with the media in it.
    delete dir_;
    dir_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(ready_) << "ffmpeg could not write the media";
    // The text is copied into a std::string because the buffer setlocale returns may be
    // overwritten by the next call.
    previous_ = std::setlocale(LC_ALL, nullptr);
    // German writes a decimal comma, so a number formatted through the C locale would come out as
    // "0,5" and miss the "0.5 0.5" expected below. If the locale is not installed, the call leaves
    // the current one in place.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const QString d = dir_->path();
    a_ = mediaAsset(d + "/A & <1>.mov", QString::fromUtf8("A & <1> \"caf\xc3\xa9\""));
    b_ = mediaAsset(d + "/b.mp4", "b");
    c_ = mediaAsset(d + "/c.wav", "c");
    png_ = mediaAsset(d + "/d.png", "d");
    auto titleGraph = zi_text_generator::create_text_graph(vq_dict_of({}));
    // The same edited graph goes into both the title asset and its segment on the top track.
    titleGraph = withValue(titleGraph, textNodeOfGraph(titleGraph)->text_pin(),
                           vq_value_of<vq_sptr<zi_string>>({S("Fin & <end>")}));
    title_ = zi_asset::create(zi_handle::create(), vq_dict_of({{key("name"), text("Title")}, {key("type"), text("text")}}),
                              titleGraph);

    // The first clip is scaled to half and cropped a tenth from the left.
    vq_sptr<zi_graph> aGraph = zi_asset_loader::create_asset_graph(a_, false);
    aGraph = withValue(aGraph, xformNodeOfGraph(aGraph)->_scale_pin(), vq_value_of<double>({0.5, 0.5}));
    // The framing node is looked up in the graph returned by the scale edit, so the result carries
    // both changes.
    aGraph = withValue(aGraph, framingNodeOfGraph(aGraph)->_crop_pin(), vq_value_of<double>({0.1, 0, 0, 0}));

    // The clip starts 0.2 s into the scene, which forces a leading gap of 5 frames at 25 fps. The
    // slash in the name is there to be dropped: both documents are expected to say "Scene1".
    scene_ = groupAsset("Scene/1", 0, {track({segment(b_, zi_asset_loader::create_asset_graph(b_, false), 0.2, 1)})});
    // Tracks run from bottom to top. The middle one holds A at 0 to 1, the scene at 1 to 2 and the
    // still from 2.24, which is frame 56 and leaves a gap of 6 frames. The title at 0.4 to 0.8
    // lies wholly over A.
    main_ = groupAsset("Main", 25,
                       {track({segment(c_, zi_asset_loader::create_asset_graph(c_, true), 0, 3)}),
                        track({segment(a_, aGraph, 0, 1, 0.2),
                               segment(scene_, zi_asset_loader::create_asset_graph(scene_, false), 1, 2),
                               segment(png_, zi_asset_loader::create_asset_graph(png_, false), 2.24, 3)}),
                        track({segment(title_, titleGraph, 0.4, 0.8)})});

    // The scene's node is made first because the main node lists its id.
    vq_sptr<zi_storynode> sceneNode = zi_storynode::create(S("main"), scene_->_handle());
    vq_sptr<zi_storynode> mainNode =
        zi_storynode::create(S("main"), S("root"), vq_array_of({vq_sptr<zi_object>(sceneNode->_node_id())}), main_->_handle());
    library_ = zi_library::create();
    // Adding an asset returns the library that contains it, so the result has to be assigned back
    // on each round. The same goes for _with_nodes below.
    for (const auto &asset : {a_, b_, c_, png_, title_, scene_, main_}) library_ = library_->_add_asset(asset);
    library_ = library_->_with_nodes(vq_array_of({vq_sptr<zi_object>(mainNode), vq_sptr<zi_object>(sceneNode)}));
    model_ = VQTimelineModel::newWithNode(VQObject::newWithObject(library_->_node(S("main"))),
                                          VQObject::newWithObject(library_));
    source_ = std::make_shared<VQXMLModelTimeline>(*model_);
  }
  // Puts the saved locale back so that the German one does not carry over into later tests.
  void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }

  static QTemporaryDir *dir_;
  static bool ready_;
  std::string previous_;
  vq_sptr<zi_asset> a_, b_, c_, png_, title_, scene_, main_;
  vq_sptr<zi_library> library_;
  VQTimelineModelPtr model_;
  // Declared after model_, so it is destroyed before the model it was built from.
  std::shared_ptr<VQXMLModelTimeline> source_;
};
QTemporaryDir *XmlExportMedia::dir_ = nullptr;
bool XmlExportMedia::ready_ = false;

// "n/ds" or "ns" as a fraction.
std::pair<long long, long long> fraction(const QString &time) {
  // Expects the trailing "s" to be there. "18001/5s" becomes {18001, 5} and "3600s" becomes {3600,
  // 1}. Whole numbers keep the later frame checks exact.
  const QString body = time.chopped(1);
  const qsizetype slash = body.indexOf('/');
  if (slash < 0) return {body.toLongLong(), 1};
  return {body.left(slash).toLongLong(), body.mid(slash + 1).toLongLong()};
}

TEST_F(XmlExportMedia, FcpxmlHoldsEveryClipOnItsFrame) {
  ASSERT_EQ(source_->title(), "Main");
  const QString document = VQXMLCollect::fcpxXmlString(*source_, QSizeF(1920, 1080));
  EXPECT_EQ(xmllintErrors(document), QString());
  XmlDocument doc(document);
  ASSERT_TRUE(doc.ok()) << doc.error().toStdString();

  // Resources: the sequence format first; each reference resolves to its kind.
  EXPECT_EQ(doc.values("//resources/format[1]/@id"), QStringList{"r0"});
  const QStringList ids = doc.values("//resources/*/@id");
  // A set drops duplicates, so equal sizes mean that no two resources share an id.
  EXPECT_EQ(std::set<QString>(ids.begin(), ids.end()).size(), size_t(ids.size()));
  // Each pair names a referring element and the kind of resource its ref must lead to. A count of
  // exactly 1 rules out both a dangling reference and one that lands on another kind.
  for (const char *kind : {"asset-clip:asset", "ref-clip:media", "title:effect"}) {
    const QStringList parts = QString(kind).split(':');
    for (const QString &ref : doc.values(QStringLiteral("//%1/@ref").arg(parts[0])))
      EXPECT_EQ(doc.number(QStringLiteral("count(//resources/%1[@id='%2'])").arg(parts[1], ref)), 1) << kind;
  }
  for (const QString &ref : doc.values("//asset/@format | //sequence/@format"))
    EXPECT_EQ(doc.number(QStringLiteral("count(//resources/format[@id='%1'])").arg(ref)), 1);

  // The media as read: names and paths as written, the timecode in the start.
  EXPECT_EQ(doc.values("//asset[@hasVideo='1'][@hasAudio='1']/@name"),
            QStringList{QString::fromUtf8("A & <1> \"caf\xc3\xa9\"")});
  // An ampersand is legal in a URL path and stays as it is, while the space and the angle brackets
  // are percent-encoded. The XML escaping of the ampersand is already undone by the parser.
  EXPECT_TRUE(doc.values("//asset[@hasAudio='1'][@hasVideo='1']/@src").value(0).endsWith("/A%20&%20%3C1%3E.mov"));
  EXPECT_EQ(doc.values("//asset[@hasAudio='1'][@hasVideo='1']/@start"), QStringList{"3600s"});
  EXPECT_EQ(doc.values("//asset[@hasAudio='1'][@hasVideo='1']/@audioChannels"), QStringList{"2"});
  // The frame duration is the inverse of the rate, so 30000/1001 fps gives 1001/30000 s.
  EXPECT_EQ(doc.values("//format[@width='1280']/@frameDuration"), QStringList{"1001/30000s"});

  // The spine is the middle track; sound and title are connected on either side.
  EXPECT_EQ(doc.values("//project//spine/*/@name"),
            (QStringList{QString::fromUtf8("A & <1> \"caf\xc3\xa9\""), "Scene1", "Gap", "d"}));
  EXPECT_EQ(doc.values("//project//spine/asset-clip[1]/*[@lane]/@lane"), (QStringList{"-1", "1"}));
  // The file's timecode starts at 3600 s and the clip enters 0.2 s later: 3600.2 s is 18001/5.
  EXPECT_EQ(doc.values("//project//spine/asset-clip[1]/@start"), QStringList{"18001/5s"});
  // Counts a transform only if it follows the crop inside the same clip, so this checks their
  // order as well as their presence.
  EXPECT_EQ(doc.number("count(//project//spine/asset-clip[1]/adjust-crop/following-sibling::adjust-transform)"), 1);
  EXPECT_EQ(doc.values("//adjust-transform/@scale"), QStringList{"0.5 0.5"});
  EXPECT_EQ(doc.values("//title/text/text-style"), QStringList{"Fin & <end>"});
  // The nested scene, at the exporting rate since it has none of its own.
  EXPECT_EQ(doc.values("//media/@name"), QStringList{"Scene1"});
  // 0.2 s is 5 whole frames at 25 fps but about 5.99 at the clip's own 30000/1001, so this value
  // shows which rate the scene was written at.
  EXPECT_EQ(doc.values("//media//asset-clip/@offset"), QStringList{"1/5s"});
  EXPECT_EQ(doc.values("//media//gap/@duration"), QStringList{"1/5s"});

  // Every clip time lands on a frame of the timeline (25 fps), and each
  // connected clip starts inside its parent's media range.
  for (const char *attribute : {"offset", "duration"})
    for (const QString &time : doc.values(QStringLiteral("//project//spine//*[@%1]/@%1").arg(QLatin1String(attribute)))) {
      const auto [n, d] = fraction(time);
      // A time n/d falls on a frame when n/d times 25 is whole. For 6/25 s, 150 % 25 is 0 and it
      // passes; 1/30 s would leave 25 and fail.
      EXPECT_EQ((n * 25) % d, 0) << time.toStdString();
    }
  const int spineCount = int(doc.number("count(//project//spine/*)"));
  // XPath positions count from 1.
  for (int i = 1; i <= spineCount; ++i) {
    const QString parent = QStringLiteral("//project//spine/*[%1]").arg(i);
    const auto [s, sd] = fraction(doc.values(parent + "/@start").value(0));
    const auto [len, ld] = fraction(doc.values(parent + "/@duration").value(0));
    // A connected clip's offset is measured on its parent's clock, not the timeline's. The title,
    // 0.4 s into a clip that starts at 3600.2 s, therefore belongs at 3600.6 s.
    for (const QString &offset : doc.values(parent + "/*[@lane]/@offset")) {
      const auto [o, od] = fraction(offset);
      // Cross-multiplying compares the two fractions exactly, with no rounding. The upper bound
      // needs a sum, so it is taken in doubles with a small allowance, and an offset right at the
      // parent's end passes.
      EXPECT_GE(o * sd, s * od) << offset.toStdString();
      EXPECT_LE(double(o) / od, double(s) / sd + double(len) / ld + 1e-9) << offset.toStdString();
    }
  }
}

TEST_F(XmlExportMedia, XmemlDescribesEachFileOnce) {
  const QString document = VQXMLCollect::fcp7XmlString(*source_, QSizeF(1920, 1080));
  EXPECT_EQ(xmllintErrors(document), QString());
  XmlDocument doc(document);
  ASSERT_TRUE(doc.ok()) << doc.error().toStdString();
  // A file element with children is a full description, and one without is a reference back by id.
  // A is used for picture and sound, yet must appear among the full ones only once.
  const QStringList full = doc.values("//file[*]/@id");
  EXPECT_EQ(std::set<QString>(full.begin(), full.end()).size(), size_t(full.size()));
  EXPECT_EQ(full.size(), 4); // a, b, c and the still
  // Takes the first element with this id in document order and requires it to have children, so
  // the description has to come before the references to it.
  for (const QString &id : doc.values("//file[not(*)]/@id"))
    EXPECT_GT(doc.number(QStringLiteral("count((//file[@id='%1'])[1]/*)").arg(id)), 0) << id.toStdString();
  EXPECT_EQ(doc.values("//file[media/video]/timecode/string").value(0), "01:00:00:00");
  EXPECT_EQ(doc.values("//sequence[*]/name"), (QStringList{"Main", "Scene1"}));
  // The title has no media in this dialect.
  EXPECT_EQ(doc.number("count(//clipitem[name='Title'])"), 0);
  // Starts are in frames: 0, 1 and 2.24 s times 25 give 0, 25 and 56. The in point of A, 0.2 s,
  // likewise gives 5 on the next line.
  EXPECT_EQ(doc.values("/xmeml/sequence/media/video/track/clipitem/start"), (QStringList{"0", "25", "56"}));
  EXPECT_EQ(doc.values("/xmeml/sequence/media/video/track/clipitem/in"), (QStringList{"5", "0", "0"}));
  // The list is cut to its first entry, so exactly one clip item named b is expected, starting at
  // frame 5 of the scene.
  EXPECT_EQ(doc.values("//clipitem[name='b']/start"), (QStringList{"5", "5"}).mid(0, 1));
  // Climbs from the Crop effect to its filter and on to later filters of the same clip item, so a
  // Basic Motion written before the crop would not be counted.
  EXPECT_EQ(doc.number("count(//clipitem/filter/effect[name='Crop']/../following-sibling::filter/effect[name='Basic Motion'])"), 2);
}

// A cuts-only document read by the edit-list importer gives back the exported
// times exactly, at whole and at NTSC rates, also hours into the sequence,
// where reading an NTSC timebase as whole frames drifts by seconds.
TEST(XmlExportCuts, ImporterReadsTheExportedTimesBack) {
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  for (double rate : {25.0, 30000.0 / 1001, 24000.0 / 1001, 60000.0 / 1001}) {
    SCOPED_TRACE(rate);
    VQXMLResourceList list;
    // All positions are whole frames, converted at each rate. The second cut ends at frame 79 and
    // the third starts at 100, which leaves a gap. Frame 2157000 at 30000/1001 fps is 71971.9 s,
    // but 71900 s if read as 30 fps, so a wrong timebase is off by more than a minute.
    const struct {
      const char *uid;
      long long start, length, in;
    } cuts[] = {{"one", 0, 50, 10}, {"two", 50, 29, 0}, {"three", 100, 75, 33}, {"late", 2157000, 1272, 107892}};
    QStringList uids;
    for (const auto &cut : cuts) {
      addXmlClip(list, {.uid = cut.uid, .name = cut.uid, .path = QStringLiteral("file:///m/%1.mov").arg(cut.uid),
                        .fps = rate, .assetDuration = 10000, .offset = vq_time_from_frames(cut.start, rate),
                        .start = vq_time_from_frames(cut.in, rate), .duration = vq_time_from_frames(cut.length, rate),
                        .projFPS = rate});
      // The ids are gathered in cut order and form the single track of the timeline, so the
      // importer's entries can be compared with cuts by index.
      uids << cut.uid;
    }
    VQXMLExportContext context;
    const QString document =
        VQFCP7Document::documentString(context, xmlTimeline("Cuts", rate, 7, {uids}), list, QSizeF(1920, 1080));
    QTemporaryDir dir;
    const QString path = dir.filePath("cuts.xml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(document.toUtf8());
    // Closing flushes the buffered text, which has to be on disk before the importer opens the
    // file by its path.
    file.close();

    auto edl = vq_new<zi_edl>(S(path.toUtf8().constData()));
    edl->_init();
    vq_sptr<zi_array> video = edl->_video(0);
    ASSERT_TRUE(video);
    // Stops here on a wrong count, before any element is fetched. The gap between the second and
    // third cuts must not show up as an entry of its own.
    ASSERT_EQ(video->_count(), 4u);
    for (uint64_t i = 0; i < 4; ++i) {
      auto clip = vq_query<zi_dict>(video->_element(i));
      auto source = clip->value_as<zi_dict>(S("edl.clip.source"));
      // Compared with exact equality, since both sides should come from the same frame count and
      // rate. A missing entry would read as 0, so it is the cuts with non-zero values that show
      // the keys are really found.
      EXPECT_EQ(element(clip, S("edl.clip.start")), vq_time_from_frames(cuts[i].start, rate)) << i;
      EXPECT_EQ(element(clip, S("edl.clip.end")), vq_time_from_frames(cuts[i].start + cuts[i].length, rate)) << i;
      EXPECT_EQ(element(source, S("edl.source.start")), vq_time_from_frames(cuts[i].in, rate)) << i;
    }
  }
}

} // namespace

namespace {
// Two scenes whose story nodes list each other and whose timelines show each
// other: each is entered once, and both documents end.
TEST(XmlExportCycles, NodesListingEachOtherAreEnteredOnce) {
  // Both handles exist before either scene, because each scene needs the other's handle for its
  // clip.
  vq_sptr<zi_handle> first = zi_handle::create(), second = zi_handle::create();
  const auto scene = [](const vq_sptr<zi_handle> &handle, const vq_sptr<zi_handle> &shows, const char *name) {
    // The clip has no graph, only the handle of the scene it shows, which is enough to close the
    // loop.
    vq_sptr<zi_clip> clip = zi_clip::create(shows, nullptr, S("video"));
    auto segments = vq_array_of({vq_sptr<zi_object>(zi_segment::create(clip, vq_timestamp(0.0), vq_timestamp(1.0)))});
    auto track = zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_sptr<zi_object>(segments)}}));
    auto group = zi_storygroup::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_sptr<zi_object>(vq_array_of({vq_sptr<zi_object>(track)}))},
                                                   {zi_timeline::kTimescaleKey(), number(24)}}));
    return zi_asset::create(handle, vq_dict_of({{key("name"), text(name)}, {key("type"), text("group")}}), group);
  };
  vq_sptr<zi_library> library = zi_library::create()->_add_asset(scene(first, second, "One"))->_add_asset(scene(second, first, "Two"));
  auto one = zi_storynode::create(S("one"), S("two"), vq_array_of({vq_sptr<zi_object>(S("two"))}), first);
  auto two = zi_storynode::create(S("two"), S("one"), vq_array_of({vq_sptr<zi_object>(S("one"))}), second);
  library = library->_with_nodes(vq_array_of({vq_sptr<zi_object>(one), vq_sptr<zi_object>(two)}));
  auto model = VQTimelineModel::newWithNode(VQObject::newWithObject(library->_node(S("one"))),
                                           VQObject::newWithObject(library));
  VQXMLModelTimeline source(*model);

  const auto nested = VQXMLCollect::nestedTimelines(source);
  // Starting from One, only Two counts as nested: the way back from Two to One must not list the
  // starting timeline again.
  ASSERT_EQ(nested.size(), 1);
  EXPECT_EQ(nested[0]->title(), "Two");
  XmlDocument fcpx(model->fcpxXmlString(QSizeF(1280, 720)));
  ASSERT_TRUE(fcpx.ok()) << fcpx.error().toStdString();
  // One is the exported project, yet it is also a media resource because Two shows it. Each scene
  // is listed once, however often the loop refers to it.
  EXPECT_EQ(fcpx.values("//resources/media/@name"), (QStringList{"Two", "One"}));
  XmlDocument fcp7(model->fcp7XmlString(QSizeF(1280, 720)));
  ASSERT_TRUE(fcp7.ok()) << fcp7.error().toStdString();
  // Only sequences with contents match. One appears as the exported sequence and again as the
  // scene shown by Two, and there the descriptions stop.
  EXPECT_EQ(fcp7.values("//sequence[*]/name"), (QStringList{"One", "Two", "One"}));
}
} // namespace
