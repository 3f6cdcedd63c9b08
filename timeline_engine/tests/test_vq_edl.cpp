// Edit-list import: text lists, interchange XML, the engine values and the timeline.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "vqbase/vq_asset.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_edl.h"
#include "vqtimeline/vq_track.h"

namespace {

// Writes small edit lists to files, imports them with zi_edl and checks the tracks, clips, media
// names, assets, timeline and messages that come out. Typically a test hands text to edl_file,
// calls read or read_reporting, which set a frame rate and run _init, and then picks clips by
// track and index for expect_clip. Constructing a list does not read its tracks, so _init has to
// come first. Times are compared in seconds, while the lists hold timecodes or frame numbers.
// Messages go to stderr, and tests check their wording and number, so rewording one breaks them.
vq_sptr<zi_string> S(const char* s) { return zi_string::create(s); }
std::string show(const vq_sptr<zi_string>& s) { return s ? s->_characters() : "<null>"; }

// A fixture file in a private directory, removed with the test.
class edl_file {
 public:
  edl_file(const std::string& name, const std::string& text) {
    // The counter and the process id give each fixture its own directory, so two fixtures may use
    // the same file name and test processes can run side by side.
    static int serial = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("vq_edl_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / name).string();
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the path is used. Binary mode keeps the bytes as given, which the encoding tests need.
    std::ofstream(path_, std::ios::binary) << text;
  }
  // Removing the whole directory also takes away what a test put beside the fixture, such as the
  // named pipe.
  ~edl_file() { std::filesystem::remove_all(dir_); }
  vq_sptr<zi_string> path() const { return S(path_.c_str()); }

 private:
  std::filesystem::path dir_;
  std::string path_;
};

vq_sptr<zi_edl> read(const edl_file& file, double rate = 24.0) {
  auto edl = vq_new<zi_edl>(file.path(), vq_dict_of({{S("edl.info.framerate"), vq_value_of<double>({rate})}}));
  edl->_init();
  return edl;
}

// The list read, with what the reading wrote to stderr.
struct reported_read {
  vq_sptr<zi_edl> edl;
  std::string err;
};
// GoogleTest allows one stderr capture at a time, so this must not be called while a test is
// capturing by itself.
reported_read read_reporting(const edl_file& file, double rate = 24.0) {
  testing::internal::CaptureStderr();
  vq_sptr<zi_edl> edl = read(file, rate);
  return {std::move(edl), testing::internal::GetCapturedStderr()};
}

vq_sptr<zi_dict> clip_at(const vq_sptr<zi_array>& track, uint64_t i) {
  return track ? vq_query<zi_dict>(track->_element(i)) : vq_sptr<zi_dict>();
}
// A missing number is NaN, which fails both equality and tolerance checks, so it cannot pass for a
// real 0.
double num(const vq_sptr<zi_dict>& d, const char* key) {
  auto v = d ? d->value_as<zi_value>(S(key)) : vq_sptr<zi_value>();
  return v ? v->element_as<double>(0) : NAN;
}
std::string edlText(const vq_sptr<zi_dict>& d, const char* key) { return show(d ? d->value_as<zi_string>(S(key)) : nullptr); }
vq_sptr<zi_dict> source(const vq_sptr<zi_dict>& clip, const char* key = "edl.clip.source") {
  return clip ? clip->value_as<zi_dict>(S(key)) : vq_sptr<zi_dict>();
}
// A missing track and an empty one both count 0; where the difference matters, tests check the
// array pointer as well.
uint64_t count(const vq_sptr<zi_array>& a) { return a ? a->_count() : 0; }

// Record start/end, source file/start/end of one clip dictionary.
void expect_clip(const vq_sptr<zi_dict>& clip, const char* type, double start, double end, const char* file,
                 double in, double out) {
  // This leaves only the helper: the calling test goes on with its next check after a missing
  // clip.
  ASSERT_TRUE(clip);
  EXPECT_EQ(edlText(clip, "edl.clip.type"), type);
  EXPECT_NEAR(num(clip, "edl.clip.start"), start, 1e-9);
  EXPECT_NEAR(num(clip, "edl.clip.end"), end, 1e-9);
  auto s = source(clip);
  EXPECT_EQ(edlText(s, "edl.source.file"), file);
  EXPECT_NEAR(num(s, "edl.source.start"), in, 1e-9);
  EXPECT_NEAR(num(s, "edl.source.end"), out, 1e-9);
}

// Event lines hold the number, reel, channel and kind of edit, then source in and out and record
// in and out. The comment lines below an event name its clip, and an AUD line adds audio channels
// 3 and 4 to it. The first name stands before any event.
const char* kCutsEdl =
    "TITLE: Cuts\n"
    "TITLE: Second title\n"
    "* FROM CLIP NAME: PRE.MOV\n"
    "FCM: NON-DROP FRAME\n"
    "001  R1 V     C        01:00:00:00 01:00:02:00 00:00:00:00 00:00:02:00\n"
    "* FROM CLIP NAME:  SHOT.MOV\n"
    "002  R2 A2    C        00:00:10:00 00:00:11:00 00:00:02:00 00:00:03:00\n"
    "* FROM CLIP NAME: SOUND.WAV\n"
    "003  R2 AA    C        00:00:20:00 00:00:21:00 00:00:03:00 00:00:04:00\n"
    "* FROM CLIP NAME: SOUND.WAV\n"
    "004  R3 NONE  C        00:00:00:00 00:00:01:00 00:00:04:00 00:00:05:00\n"
    "AUD  3    4\n"
    "005  R3 V     C        00:00:00:00 00:00:01:00 00:00:05:00 00:00:06:00\n"
    "AUD  3    4\n";

TEST(EdlText, CutsLandOnTheTracksOfTheirChannels) {
  edl_file file("cuts.EDL", kCutsEdl);
  auto edl = read(file);
  EXPECT_EQ(show(edl->title()), "Cuts");
  // V gives video 1; A2/AA give audio 1 and 2; NONE with AUD 3 4 gives audio 3 and 4.
  EXPECT_EQ(count(edl->_video(0)), 2u);
  EXPECT_FALSE(edl->_video(1));
  ASSERT_EQ(count(edl->_audio(0)), 1u);
  // Tracks count from 0, so channel A1 is _audio(0). The record times place the clip at 0 to 2 s,
  // and its source timecode 01:00:00:00 is 3600 s.
  expect_clip(clip_at(edl->_video(0), 0), "clip", 0, 2, "SHOT.MOV", 3600, 3602);
  expect_clip(clip_at(edl->_audio(1), 0), "clip", 2, 3, "SOUND.WAV", 10, 11);
  expect_clip(clip_at(edl->_audio(1), 1), "clip", 3, 4, "SOUND.WAV", 20, 21);
  // The AA event lands on both audio tracks, so it is the first clip here but the second on
  // _audio(1), after the A2 event.
  expect_clip(clip_at(edl->_audio(0), 0), "clip", 3, 4, "SOUND.WAV", 20, 21);
  expect_clip(clip_at(edl->_audio(2), 0), "clip", 4, 5, "<null>", 0, 1);
  expect_clip(clip_at(edl->_audio(3), 0), "clip", 4, 5, "<null>", 0, 1);
  EXPECT_FALSE(edl->_audio(4));
  // The pre-event comment names no clip but counts as media: one asset per name.
  ASSERT_EQ(count(edl->media()), 3u);
  EXPECT_EQ(show(vq_query<zi_string>(edl->media()->_element(0))), "PRE.MOV");
  EXPECT_EQ(edl->assets()->_count(), 3u);
  // Assets are keyed by clip name, and the asset's metadata carries the same name as its path.
  auto asset = edl->assets()->value_as<zi_asset>(S("SHOT.MOV"));
  ASSERT_TRUE(asset);
  EXPECT_EQ(edlText(asset->_meta()->value_as<zi_dict>(S("zi_edl")), "path"), "SHOT.MOV");
}

TEST(EdlText, DissolvesKeysAndWipes) {
  edl_file file("fx.edl",
                "TITLE: FX\n"
                "FCM: DROP FRAME\n"
                "001  R1 V     C        01:00:00;00 01:00:02;00 00:00:00;00 00:00:02;00\n"
                "002  R1 V     C        01:00:02:00 01:00:02:00 00:00:02:00 00:00:02:00\n"
                "002  R2 V     D    030 02:00:00:00 02:00:05:00 00:00:02:00 00:00:07:00\n"
                "M2   R2       060.0                02:00:00:00\n"
                "* EFFECT NAME: CROSS DISSOLVE\n"
                "* FROM CLIP NAME: A.MOV\n"
                "* TO CLIP NAME: B.MOV\n"
                "003  R1 V     C        01:00:00:00 01:00:01:00 00:00:07:00 00:00:08:00\n"
                "003  R3 V     K    B   01:00:00:00 01:00:01:00 00:00:07:00 00:00:08:00\n"
                "003  R3 V     K    O   00:00:05:00 00:00:05:00 00:00:07:00 00:00:08:00\n"
                "*KEY CLIP NAME: LOST.MOV\n"
                "* KEY CLIP NAME: KEY.MOV\n"
                "004  R1 V     C        00:00:00:00 00:00:01:00 00:00:08:00 00:00:09:00\n"
                "004  R4 V     W001 030 00:00:09:00 00:00:10:00 00:00:09:00 00:00:10:00\n"
                "002  R9 V     C        09:00:00:00 09:00:01:00 00:00:20:00 00:00:21:00\n");
  auto [edl, err] = read_reporting(file, 29.97);
  auto v1 = edl->_video(0);
  // 001; 002: no outgoing cut (in == out), the transition, the rest of B (the late 002 line joins
  // the dissolve event, which reads only its first two sources); 003 cut and background key;
  // 004 cut and the wipe's incoming clip, kept as a dissolve of the same length.
  ASSERT_EQ(count(v1), 7u);
  expect_clip(clip_at(v1, 0), "clip", 0, 2, "<null>", 3600, 3602);
  // A transition's length is divided by the true rate, so 30 frames last 30 / 29.97 = 1.001 s,
  // while the timecodes around it count 30 frames to the second.
  double d = 30 / 29.97;
  auto t = clip_at(v1, 1);
  // The outgoing source runs on from where its cut line stopped, 01:00:02:00 or 3602 s, for the
  // length of the dissolve. The incoming one starts at its own source in, 7200 s.
  expect_clip(t, "effect.dissolve", 2, 2 + d, "A.MOV", 3602, 3602 + d);
  EXPECT_EQ(edlText(t, "edl.clip.eventname"), "CROSS DISSOLVE");
  EXPECT_EQ(edlText(source(t, "edl.clip.sourceb"), "edl.source.file"), "B.MOV");
  EXPECT_NEAR(num(source(t, "edl.clip.sourceb"), "edl.source.end"), 7200 + d, 1e-9);
  // What is left of the incoming clip after the dissolve becomes a plain clip: record 2 + d to 7,
  // with the source moved on by the same d.
  expect_clip(clip_at(v1, 2), "clip", 2 + d, 7, "B.MOV", 7200 + d, 7205);
  // Frames use the rounded rate: 15 frames at 29.97 are half a second.
  EXPECT_EQ(count(edl->_video(1)), 1u);
  // The first key-name comment names the key, with or without the blank after "*".
  expect_clip(clip_at(edl->_video(1), 0), "clip", 7, 8, "LOST.MOV", 5, 6);
  expect_clip(clip_at(v1, 4), "clip", 7, 8, "<null>", 3600, 3601);
  expect_clip(clip_at(v1, 5), "clip", 8, 9, "<null>", 0, 1);
  // The outgoing cut of event 004 stopped at source second 1, where the transition picks it up.
  // The incoming clip is 30 frames long, as is the wipe, so no rest follows it and the track ends
  // here.
  expect_clip(clip_at(v1, 6), "effect.dissolve", 9, 9 + d, "<null>", 1, 1 + d);
  EXPECT_NEAR(num(source(clip_at(v1, 6), "edl.clip.sourceb"), "edl.source.start"), 9, 1e-9);
  // One warning line for the wipe, naming its line.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("warning: "), std::string::npos) << err;
  EXPECT_NE(err.find("line 16: wipe"), std::string::npos) << err;
}

TEST(EdlText, TimecodeFramesUseTheRoundedRate) {
  edl_file file("tc.edl", "001  R1 V     C        01:00:00:15 01:00:01:00 01:00:00:15 01:00:01:00\n");
  auto edl = read(file, 29.97);
  // Frame 15 is 15 / 30 = 0.5 s. Dividing by 29.97 would give 0.5005, well outside the tolerance
  // of expect_clip.
  expect_clip(clip_at(edl->_video(0), 0), "clip", 3600.5, 3601, "<null>", 3600.5, 3601);
}

// Channel B stands for video and audio together, so the two black events reach one track of each
// kind. There they join into a single clip of 0 to 2 s, because both record and source times run
// on without a gap.
TEST(EdlText, AbuttingBlackEventsMergeOnEachTrackOnly) {
  edl_file file("black.edl",
                "001  BL B     C        00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n"
                "002  BL B     C        00:00:01:00 00:00:02:00 00:00:01:00 00:00:02:00\n"
                "003  R1 V     C        00:00:00:00 00:00:01:00 00:00:02:00 00:00:03:00\n"
                "* FROM CLIP NAME: SAME.MOV\n"
                "004  R1 V     C        00:00:01:00 00:00:02:00 00:00:03:00 00:00:04:00\n"
                "* FROM CLIP NAME: SAME.MOV\n");
  auto edl = read(file);
  ASSERT_EQ(count(edl->_video(0)), 3u);
  expect_clip(clip_at(edl->_video(0), 0), "clip", 0, 2, "<null>", 0, 2);
  ASSERT_EQ(count(edl->_audio(0)), 1u);
  expect_clip(clip_at(edl->_audio(0), 0), "clip", 0, 2, "<null>", 0, 2);
  // The same name from two events' comments is two clips.
  expect_clip(clip_at(edl->_video(0), 2), "clip", 3, 4, "SAME.MOV", 1, 2);
  auto tl = edl->_timeline();
  EXPECT_EQ(count(tl->_tracks()), 2u);
}

TEST(EdlText, MalformedEventLinesAreSkippedWhole) {
  // A name of 600 characters has to come through whole, which rules out cutting names at a small
  // fixed length.
  std::string long_name(600, 'N');
  edl_file file("bad.edl",
                "001  R1 V     C        00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n"
                "* FROM CLIP NAME: " + long_name + "\n"
                "002  R1 V     C        00:00:00:00 00:00:01:00 00:00:01:00\n"
                "003  R1 V     C        00:00:00:00 00:00:01:00 00:00:01:00 00:00:0x:00\n"
                "004  R1 V     C        99999999999:00:00:00 00:00:01:00 00:00:01:00 00:00:02:00\n"
                "005  R1 V     C        000000000000000000000000000000000000001:00:00:00 "
                "00:00:01:00 00:00:01:00 00:00:02:00\n"
                "006  R1 V\n");
  auto [edl, err] = read_reporting(file);
  EXPECT_NE(err.find("error:"), std::string::npos);
  // One line a kind: where it came up first and how often.
  EXPECT_NE(err.find("line 3 is not a complete event line; skipped (2 in all)"), std::string::npos) << err;
  EXPECT_NE(err.find("line 4: \"00:00:0x:00\" is not a timecode; line skipped (2 in all)"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  // Events 002, 003, 004 and 006 are skipped; 005's long time field still scans.
  ASSERT_EQ(count(edl->_video(0)), 2u);
  EXPECT_EQ(edlText(source(clip_at(edl->_video(0), 0)), "edl.source.file"), long_name);
  ASSERT_EQ(count(edl->media()), 1u);
}

// A dissolve needs two lines under one event number, the outgoing cut and the incoming clip. With
// a single line there is an error and not even an empty track.
TEST(EdlText, DissolveWithoutIncomingSourceAddsNothing) {
  edl_file file("d.edl", "001  R1 V     D    030 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n");
  testing::internal::CaptureStderr();
  auto edl = read(file);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("error:"), std::string::npos);
  EXPECT_FALSE(edl->_video(0));
}

// Times are frame numbers. The file argument serves as clip name, file id and file name at once,
// and extra goes straight into the opening tag, so it must begin with a blank. The result has to
// fit 512 bytes, beyond which snprintf cuts it off.
std::string xml_clip(const char* extra, int start, int end, int in, int out, const char* file) {
  char buf[512];
  snprintf(buf, sizeof buf,
           "<clipitem%s><name>%s</name><start>%d</start><end>%d</end><in>%d</in><out>%d</out>"
           "<file id=\"%s\"><name>%s</name></file></clipitem>",
           extra, file, start, end, in, out, file, file);
  return buf;
}

TEST(EdlXml, DissolvesReferencesAndMasterClips) {
  std::string xml =
      "<?xml version=\"1.0\"?><xmeml version=\"4\">"
      "<sequence><name>Seq &amp; one</name><rate><timebase>30</timebase><ntsc>FALSE</ntsc></rate><media><video>"
      "<track>" +
      xml_clip(" id=\"c1\"", 0, 45, 90, 135, "A.MOV") +
      "<transitionitem><start>45</start><end>75</end><effect><name>Cross Dissolve</name></effect>"
      "</transitionitem>" +
      xml_clip("", -1, 120, 30, 75, "B.MOV") +
      "<transitionitem><start>120</start><end>150</end><name>Cross dissolve</name></transitionitem>" +
      xml_clip("", 150, 180, 300, 330, "C.MOV") +
      "<clipitem id=\"c1\"/>"
      "<clipitem><masterclipid>m1</masterclipid><start>200</start><end>210</end>"
      "<file><name>FIRST.MOV</name></file></clipitem>"
      "<clipitem><masterclipid>m1</masterclipid><start>210</start><end>220</end>"
      "<file><name>SECOND.MOV</name></file></clipitem>"
      "<clipitem><start>220</start><end>230</end><in>5</in></clipitem>"
      "<!-- the walk ends here --><clipitem><start>300</start><end>330</end></clipitem>"
      "</track></video></media></sequence>"
      "<project><sequence><name>Nested</name></sequence></project>"
      "</xmeml>";
  edl_file file("list.xml", xml);
  auto edl = read(file);
  EXPECT_EQ(show(edl->title()), "Seq & one");
  auto v = edl->_video(0);
  // Six clip items before the comment and their two transitions would make eight; the reference by
  // id is also an entry of its own. In order: A, transition, B, transition, C, the reference, two
  // of master clip m1 and the one without a file. The item after the XML comment is not read.
  ASSERT_EQ(count(v), 9u);
  EXPECT_FALSE(edl->_video(1));
  expect_clip(clip_at(v, 0), "clip", 0, 1.5, "A.MOV", 3, 4.5);
  // Case matters: "Cross Dissolve" is another kind, with black sources over its length.
  expect_clip(clip_at(v, 1), "unknown", 1.5, 2.5, "<null>", 0, 1);
  EXPECT_EQ(edlText(clip_at(v, 1), "edl.clip.eventname"), "Cross Dissolve");
  // The clip that begins inside the transition starts at its end, its in moved by its length.
  expect_clip(clip_at(v, 2), "clip", 2.5, 4, "B.MOV", 2, 2.5);
  // 30 frames at timebase 30: one second of A's tail and of C's head.
  auto t = clip_at(v, 3);
  // B uses its source up to frame 75, so the last 30 frames, 45 to 75, give 1.5 to 2.5 s. C begins
  // at its in of 300, which is 10 s.
  expect_clip(t, "effect.dissolve", 4, 5, "B.MOV", 1.5, 2.5);
  EXPECT_EQ(edlText(source(t, "edl.clip.sourceb"), "edl.source.file"), "C.MOV");
  EXPECT_NEAR(num(source(t, "edl.clip.sourceb"), "edl.source.start"), 10, 1e-9);
  EXPECT_NEAR(num(source(t, "edl.clip.sourceb"), "edl.source.end"), 11, 1e-9);
  // A reference by id takes every value from the first definition.
  expect_clip(clip_at(v, 5), "clip", 0, 1.5, "A.MOV", 3, 4.5);
  // One master clip id: the first file name met stands for both.
  EXPECT_EQ(edlText(source(clip_at(v, 6)), "edl.source.file"), "FIRST.MOV");
  EXPECT_EQ(edlText(source(clip_at(v, 7)), "edl.source.file"), "FIRST.MOV");
  // A missing out reads 0, not the previous clip item's.
  expect_clip(clip_at(v, 8), "clip", 220 / 30.0, 230 / 30.0, "<null>", 5 / 30.0, 0);
  // A, B, C and FIRST: the second file name of the shared master clip is not listed.
  ASSERT_EQ(count(edl->media()), 4u);
  // The options' rate is reported, not the file's timebase.
  EXPECT_EQ(num(edl->_info(), "edl.info.framerate"), 24.0);
}

// Both sequences put their clips on the same tracks, so the first two video tracks hold two clips
// each. Eleven audio tracks in a sequence are more than the ten the reader keeps, hence index 9
// exists and index 10 does not.
TEST(EdlXml, SequencesShareTracksAndStopAtTen) {
  std::string tracks2 = "<track>" + xml_clip("", 0, 10, 0, 10, "X.MOV") + "</track><track>" +
                        xml_clip("", 0, 10, 0, 10, "Y.MOV") + "</track>";
  std::string eleven;
  for (int i = 0; i < 11; ++i) eleven += "<track>" + xml_clip("", 0, 5, 0, 5, "Z.MOV") + "</track>";
  std::string seq = "<sequence><rate><timebase>10</timebase></rate><media><video>" + tracks2 +
                    "</video><audio>" + eleven + "</audio></media></sequence>";
  edl_file file("two.xmeml", "<xmeml>" + seq + seq + "</xmeml>");
  auto edl = read(file);
  ASSERT_EQ(count(edl->_video(0)), 2u);
  EXPECT_EQ(count(edl->_video(1)), 2u);
  // The count grew by four; the last two stay empty (the reader drops no track).
  EXPECT_EQ(count(edl->_video(3)), 0u);
  EXPECT_TRUE(edl->_video(3));
  EXPECT_FALSE(edl->_video(4));
  EXPECT_TRUE(edl->_audio(9));
  EXPECT_FALSE(edl->_audio(10));
  auto tl = edl->_timeline();
  // Two video and ten audio tracks: the two video tracks that stayed empty do not reach the
  // timeline.
  EXPECT_EQ(count(tl->_tracks()), 12u);
}

// Covers XML cut off in the middle, another root element, a sequence that is not directly under
// the root, UTF-16, a timebase of 0 and no rate at all. Each must give exactly one error line and
// leave no track and no media. The UTF-16 bytes are passed with their length, because a plain
// literal would end at the first NUL.
TEST(EdlXml, UnusableInputsReadNothing) {
  struct { const char* name; std::string text; bool error; } cases[] = {
      {"damaged.xml", "<xmeml><sequence><name>x</name></sequence", true},
      {"other.xml", "<fcpxml><sequence/></fcpxml>", true},
      {"nosequence.xml", "<xmeml><project><sequence/></project></xmeml>", true},
      {"utf16.xml", std::string("\xFF\xFE<\0x\0m\0>\0", 8), true},
      {"zero.xml",
       "<xmeml><sequence><rate><timebase>0</timebase></rate><media><video><track><clipitem><start>0</start>"
       "<end>1</end></clipitem></track></video></media></sequence></xmeml>", true},
      {"norate.xml",
       "<xmeml><sequence><media><video><track><clipitem/></track></video></media></sequence></xmeml>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    edl_file file(c.name, c.text);
    auto [edl, err] = read_reporting(file);
    EXPECT_EQ(err.find("error:") != std::string::npos, c.error);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.error ? 1 : 0) << err;
    EXPECT_FALSE(edl->_video(0));
    EXPECT_EQ(count(edl->media()), 0u);
  }
}

// Both lists describe the same frames at 25 a second. The timecode 00:00:02:05 is 2 * 25 + 5 = 55,
// the first clip's out in the XML, and 00:00:10:10 is 260, the second clip's in. The record side
// gives 0 to 30 and 30 to 45 in both.
TEST(EdlImport, TextAndXmlCutsGiveTheSameSegments) {
  edl_file text_list("cuts.edl",
                     "001  R1 V     C        00:00:01:00 00:00:02:05 00:00:00:00 00:00:01:05\n"
                     "* FROM CLIP NAME: A.MOV\n"
                     "002  R2 V     C        00:00:10:10 00:00:11:00 00:00:01:05 00:00:01:20\n"
                     "* FROM CLIP NAME: B.MOV\n");
  edl_file xml_list("cuts.xml",
                    "<xmeml><sequence><rate><timebase>25</timebase></rate><media><video><track>" +
                        xml_clip("", 0, 30, 25, 55, "A.MOV") + xml_clip("", 30, 45, 260, 275, "B.MOV") +
                        "</track></video></media></sequence></xmeml>");
  auto a = read(text_list, 25)->_timeline();
  auto b = read(xml_list, 25)->_timeline();
  ASSERT_EQ(count(a->_tracks()), 1u);
  ASSERT_EQ(count(b->_tracks()), 1u);
  auto sa = vq_query<zi_track>(a->_tracks()->_element(0))->_segments();
  auto sb = vq_query<zi_track>(b->_tracks()->_element(0))->_segments();
  ASSERT_EQ(count(sa), 2u);
  ASSERT_EQ(count(sb), 2u);
  for (uint64_t i = 0; i < 2; ++i) {
    auto x = vq_query<zi_segment>(sa->_element(i));
    auto y = vq_query<zi_segment>(sb->_element(i));
    EXPECT_NEAR(x->_begin(), y->_begin(), 1e-9);
    EXPECT_NEAR(x->_end(), y->_end(), 1e-9);
    // The clip dictionaries hold the source range as "bgn" and "end", while begin and end of the
    // segment are its place on the timeline.
    auto cx = x->_clip()->_dict(), cy = y->_clip()->_dict();
    EXPECT_EQ(edlText(cx, "title"), edlText(cy, "title"));
    EXPECT_NEAR(num(cx, "bgn"), num(cy, "bgn"), 1e-9);
    EXPECT_NEAR(num(cx, "end"), num(cy, "end"), 1e-9);
    EXPECT_TRUE(x->_clip()->_dict()->value_as<zi_handle>(S("handle")));
  }
}

TEST(EdlImport, ExtensionsOptionsAndRereading) {
  edl_file file("cuts.EDL", kCutsEdl);
  // Suffix tests ignore case; the one-argument form has no extension when none matches.
  auto by_suffix = vq_new<zi_edl>(file.path());
  EXPECT_EQ(edlText(by_suffix->_info(), "edl.info.extension"), "edl");
  // _init has not run, so there are no tracks yet, and the timeline is empty rather than missing.
  EXPECT_FALSE(by_suffix->_video(0));
  EXPECT_EQ(count(by_suffix->_timeline()->_tracks()), 0u);
  EXPECT_EQ(edlText(vq_new<zi_edl>(S("notes.txt"))->_info(), "edl.info.extension"), "<null>");
  // Passing a null dictionary is not the same as leaving the argument out: here the extension
  // reads "unknown", above it is absent.
  EXPECT_EQ(edlText(vq_new<zi_edl>(S("notes.txt"), nullptr)->_info(), "edl.info.extension"), "unknown");

  auto dropped = vq_new<zi_edl>(file.path(), vq_dict_of({{S("edl.info.dropframe"), vq_value_of<int32_t>({1})}}));
  dropped->_init();
  EXPECT_EQ(num(dropped->_info(), "edl.info.dropframe"), 1.0);
  // Asking for drop frame is reported back in the info but does not shift the times read from the
  // list.
  expect_clip(clip_at(dropped->_video(0), 0), "clip", 0, 2, "SHOT.MOV", 3600, 3602);

  // The format follows the suffix; an "xml" extension reads the text list with no rate:
  // names and assets only.
  auto as_xml = vq_new<zi_edl>(file.path(), vq_dict_of({{S("edl.info.extension"), S("xml")}}));
  as_xml->_init();
  EXPECT_FALSE(as_xml->_video(0));
  EXPECT_EQ(count(as_xml->media()), 3u);
  auto zero = vq_new<zi_edl>(file.path(), vq_dict_of({{S("edl.info.framerate"), vq_value_of<double>({0.0})}}));
  zero->_init();
  EXPECT_FALSE(zero->_video(0));
  EXPECT_EQ(zero->assets()->_count(), 3u);

  // Reading again gives the same tracks and new handles.
  auto first = dropped->assets()->value_as<zi_asset>(S("SHOT.MOV"))->_handle();
  dropped->_init();
  EXPECT_EQ(count(dropped->_video(0)), 2u);
  EXPECT_NE(dropped->assets()->value_as<zi_asset>(S("SHOT.MOV"))->_handle().get(), first.get());

  // The fixture writes no file under this longer name, so no names can come from it even with the
  // extension set by hand.
  auto txt = vq_new<zi_edl>(S((std::string(file.path()->_characters()) + ".txt").c_str()),
                            vq_dict_of({{S("edl.info.extension"), S("edl")}}));
  txt->_init();
  EXPECT_EQ(count(txt->media()), 0u);
}

TEST(EdlImport, DumpAndNumbersIgnoreTheLocale) {
  // The returned text belongs to the library and later setlocale calls may overwrite it, so a copy
  // is kept for the way back.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  // German number format uses a decimal comma, so reading "2.5" or printing 1.000000 through
  // locale-dependent functions would go wrong here. A system without this locale skips the test.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  edl_file file("fx.edl",
                "001  R1 V     C        00:00:00:00 00:00:00:00 00:00:00:00 00:00:00:00\n"
                "001  R1 V     D    015 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n"
                "* TO CLIP NAME: B.MOV\n");
  edl_file xml("q.xml", "<xmeml><sequence><rate><timebase>2.5</timebase></rate><media><video><track>"
                        "<clipitem><start>1.25</start><end>5</end></clipitem></track></video></media>"
                        "</sequence></xmeml>");
  auto edl = read(file, 29.97);
  auto x = read(xml);
  testing::internal::CaptureStderr();
  edl->_dump();
  std::string out = testing::internal::GetCapturedStderr();
  // The old locale is put back before the first check, so the checks run without the German one
  // and later tests do not inherit it.
  std::setlocale(LC_ALL, saved.c_str());
  // The cut line of event 001 has no length and leaves no clip, which puts the dissolve at index
  // 0. Its 15 frames last 15 / 29.97 s.
  EXPECT_NEAR(num(clip_at(edl->_video(0), 0), "edl.clip.end"), 15 / 29.97, 1e-9);
  EXPECT_NEAR(num(clip_at(x->_video(0), 0), "edl.clip.start"), 0.5, 1e-9);
  EXPECT_NE(out.find("Video count: 1\n"), std::string::npos);
  EXPECT_NE(out.find("Dumping Medias...\n\t0 - B.MOV\n"), std::string::npos);
  EXPECT_NE(out.find("\tedl.clip.type:\teffect.dissolve\n"), std::string::npos);
  EXPECT_NE(out.find("\t\tedl.source.end:\t\t1.000000\n"), std::string::npos);
}

// The rest of an incoming clip is whole frames: a dissolve as long as its clip
// leaves nothing, where seconds left a sliver of 2e-13 s.
TEST(EdlText, DissolveAsLongAsItsClipLeavesNoRest) {
  edl_file file("whole.edl",
                "001  R1 V     C        01:00:00:10 01:00:00:10 00:00:00:00 00:00:00:00\n"
                "001  R2 V     D    025 01:00:00:10 01:00:01:10 00:00:00:00 00:00:01:00\n"
                "* TO CLIP NAME: B.MOV\n"
                "002  R1 V     C        01:00:00:10 01:00:00:10 00:00:01:00 00:00:01:00\n"
                "002  R2 V     D    024 01:00:00:10 01:00:01:10 00:00:01:00 00:00:02:00\n");
  auto edl = read(file, 25);
  auto v = edl->_video(0);
  // Event 001: the transition alone. Event 002: the transition and one frame of rest.
  ASSERT_EQ(count(v), 3u);
  EXPECT_EQ(edlText(clip_at(v, 0), "edl.clip.type"), "effect.dissolve");
  // The tolerance is far tighter than elsewhere, because a leftover of 2e-13 s is the kind of
  // error at stake.
  EXPECT_NEAR(num(clip_at(v, 0), "edl.clip.end"), 1, 1e-12);
  // Event 002 dissolves over 24 of its 25 frames. The rest starts at 1 + 24/25 = 1.96 s and ends
  // at 2 s; its source in of 01:00:00:10 is 3600.4 s and moves on by the same 0.96 s.
  expect_clip(clip_at(v, 2), "clip", 1 + 24 / 25.0, 2, "<null>", 3600.4 + 24 / 25.0, 3601.4);
}

TEST(EdlText, CutLinesOfOneEventMergeAndZeroFrameCutsAreNotMade) {
  edl_file file("merge.edl",
                "001  R1 V     C        00:00:05:00 00:00:06:00 00:00:00:00 00:00:01:00\n"
                "001  R1 V     C        00:00:06:00 00:00:07:00 00:00:01:00 00:00:02:00\n"
                "001  R1 V     C        00:00:07:00 00:00:07:00 00:00:02:00 00:00:02:00\n"
                "*FROM CLIP NAME: A.MOV\n"
                "002  R1 V     C        00:00:07:00 00:00:08:00 00:00:02:00 00:00:03:00\n"
                "* FROM CLIP NAME:  A.MOV \n"
                "003  R1 V     C        00:00:00:00 00:00:01:00 00:00:03:00 00:00:04:00\n"
                "*: FROM CLIP NAME\n");
  auto edl = read(file);
  auto v = edl->_video(0);
  // One clip for event 001 (named without the blank after "*"); 002 abuts with the same
  // name but is another event, so it stays; ": " right after the "*" names nothing.
  ASSERT_EQ(count(v), 3u);
  // The first two lines run on in source and record, 5 to 6 to 7 s, and become one clip. The third
  // has the same time for in and out and adds nothing.
  expect_clip(clip_at(v, 0), "clip", 0, 2, "A.MOV", 5, 7);
  expect_clip(clip_at(v, 1), "clip", 2, 3, "A.MOV", 7, 8);
  expect_clip(clip_at(v, 2), "clip", 3, 4, "<null>", 0, 1);
  // Both events name A.MOV; the blanks around the second name are dropped, so the list holds one
  // medium.
  ASSERT_EQ(count(edl->media()), 1u);
  testing::internal::CaptureStderr();
  auto tl = edl->_timeline();
  // Only the last clip has no name and therefore no asset to take a handle from. A single case is
  // reported without a count, unlike the pile of clips in the next test.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Couldn't find source's handle\n");
}

// 100,000 lines of one event number, damaged two ways over and over: a few
// error lines (one a kind, with its count and first line), and the pile of the
// same line placed once on the timeline.
TEST(EdlText, AHundredThousandLinesOfOneEventGiveAFewErrorLines) {
  std::string text = "TITLE: Pile\n";
  const char* kLines[] = {"001  AX V     C        00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n",
                          "001  AX V     C        00:00:00:00 00:00:01:00 00:00:01:00\n",
                          "001  AX V     C        00:00:00:00 00:00:01:00 00:00:02:00 00:00:01:00\n",
                          "001  AX V     C        00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n"};
  for (int i = 0; i < 100000; ++i) text += kLines[i % 4];
  edl_file file("pile.edl", text);
  testing::internal::CaptureStderr();
  auto edl = read(file);
  auto tl = edl->_timeline();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;
  EXPECT_NE(err.find("line 3 is not a complete event line; skipped (25000 in all)"), std::string::npos) << err;
  EXPECT_NE(err.find("line 4: record out before record in; clip skipped (25000 in all)"), std::string::npos) << err;
  EXPECT_NE(err.find("Error: Couldn't find source's handle (50000 clips, the first from line 2)"), std::string::npos)
      << err;
  // The list keeps all 50,000 clips: they share one record time, so none follows on from another
  // and they do not merge. Only the timeline reduces them to one segment.
  ASSERT_EQ(count(edl->_video(0)), 50000u);
  ASSERT_EQ(count(tl->_tracks()), 1u);
  EXPECT_EQ(count(vq_query<zi_track>(tl->_tracks()->_element(0))->_segments()), 1u);
}

// In code page 1252 the byte C9 is É and 93 and 94 are curly quotes; they come out as two and
// three UTF-8 bytes each. The whole list gives one warning, not one for each converted line.
TEST(EdlText, Cp1252ListsGiveUtf8AndUtf16ListsAnError) {
  edl_file latin("cp.edl",
                 "TITLE: CAF\xC9 \x93NOIR\x94\n"
                 "001  R1 V     C        00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n"
                 "* FROM CLIP NAME: \xC9T\xC9.MOV\n");
  testing::internal::CaptureStderr();
  auto edl = read(latin);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(show(edl->title()), "CAF\xC3\x89 \xE2\x80\x9CNOIR\xE2\x80\x9D");
  expect_clip(clip_at(edl->_video(0), 0), "clip", 0, 1, "\xC3\x89T\xC3\x89.MOV", 0, 1);
  EXPECT_EQ(show(vq_query<zi_string>(edl->media()->_element(0))), "\xC3\x89T\xC3\x89.MOV");
  EXPECT_NE(err.find("warning: "), std::string::npos);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("001  R1 V     C        00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n")) {
    // An ASCII character followed by a zero byte is its UTF-16 form with the low byte first, as
    // the mark FF FE announces.
    utf16 += c;
    utf16 += '\0';
  }
  edl_file wide("wide.edl", utf16);
  testing::internal::CaptureStderr();
  auto none = read(wide);
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count(none->_video(0)), 0u);
  EXPECT_EQ(count(none->media()), 0u);
  EXPECT_NE(err.find("error: "), std::string::npos);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// 1e999 overflows to infinity, nan is no number and -5 is below zero. All three fall under one
// message with a count, and with its second line skipped event 001 stays the plain cut it began
// with.
TEST(EdlText, UnusableTransitionLengthsSkipTheirLine) {
  edl_file file("inf.edl",
                "001  R1 V     C        00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n"
                "001  R2 V     D    1e999 00:00:00:00 00:00:01:00 00:00:01:00 00:00:02:00\n"
                "002  R2 V     D    nan 00:00:00:00 00:00:01:00 00:00:02:00 00:00:03:00\n"
                "003  R2 V     D    -5 00:00:00:00 00:00:01:00 00:00:03:00 00:00:04:00\n");
  auto [edl, err] = read_reporting(file);
  EXPECT_NE(err.find("line 2: transition length \"1e999\" is not a usable number of frames; line skipped (3 in all)"),
            std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  ASSERT_EQ(count(edl->_video(0)), 1u);
  expect_clip(clip_at(edl->_video(0), 0), "clip", 0, 1, "<null>", 0, 1);
}

TEST(EdlXml, NtscTimebasesRunAThousandAndOneSlower) {
  // The frame numbers lie about 20 hours into a list at 30 fps, where a rounded rate shows. Frame
  // 2158272 is at 72014.342 s with 30000/1001 but at 72014.414 s with 29.97.
  for (int timebase : {24, 30, 60}) {
    SCOPED_TRACE(timebase);
    const double rate = timebase * 1000.0 / 1001.0;
    char seq[256];
    // The flag is written in lower case with blanks around it, and both must be accepted.
    snprintf(seq, sizeof seq, "<xmeml><sequence><rate><timebase>%d</timebase><ntsc> true </ntsc></rate>",
             timebase);
    edl_file file("ntsc.xml", std::string(seq) + "<media><video><track>" +
                                  xml_clip("", 0, 2158272, 107892, 2266164, "A.MOV") +
                                  xml_clip("", 2158272, 2158273, 0, 1, "B.MOV") +
                                  "</track></video></media></sequence></xmeml>");
    auto v = read(file)->_video(0);
    ASSERT_EQ(count(v), 2u);
    // Exactly the seconds of those frames at the slowed rate.
    EXPECT_EQ(num(clip_at(v, 0), "edl.clip.end"), 2158272 / rate);
    EXPECT_EQ(num(source(clip_at(v, 0)), "edl.source.start"), 107892 / rate);
    EXPECT_EQ(num(clip_at(v, 1), "edl.clip.end"), 2158273 / rate);
  }
}

TEST(EdlXml, EncodingsGiveUtf8) {
  const std::string body =
      "<xmeml><sequence><name>CAF\xC9</name><rate><timebase>25</timebase></rate><media><video><track>"
      "<clipitem><name>\x93" "A\x94</name><start>0</start><end>25</end><file><name>\xC9T\xC9.MOV</name></file>"
      "</clipitem><clipitem><name>&#xD800;&#x1F3AC;</name><start>25</start><end>50</end></clipitem>"
      "</track></video></media></sequence></xmeml>";
  const struct {
    const char* declaration;
    const char* title;  // null: refused
    const char* clip;
    bool warns;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "CAF\xC3\x89", "\xE2\x80\x9C" "A\xE2\x80\x9D", false},
      {"<?xml version='1.0' encoding='ISO-8859-1'?>", "CAF\xC3\x89", "\xC2\x93" "A\xC2\x94", false},
      {"<?xml version=\"1.0\"?>", "CAF\xC3\x89", "\xE2\x80\x9C" "A\xE2\x80\x9D", true},
      {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>", nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declaration);
    edl_file file("enc.xml", c.declaration + body);
    auto [edl, err] = read_reporting(file);
    if (!c.title) {
      EXPECT_FALSE(edl->_video(0));
      EXPECT_NE(err.find("error: "), std::string::npos);
      EXPECT_NE(err.find("Shift_JIS"), std::string::npos);
      continue;
    }
    EXPECT_EQ(show(edl->title()), c.title);
    auto v = edl->_video(0);
    ASSERT_EQ(count(v), 2u);
    EXPECT_EQ(edlText(clip_at(v, 0), "edl.clip.eventname"), c.clip);
    EXPECT_EQ(edlText(source(clip_at(v, 0)), "edl.source.file"), "\xC3\x89T\xC3\x89.MOV");
    // A lone surrogate spelled as a reference is no UTF-8: each of its bytes becomes U+FFFD.
    EXPECT_EQ(edlText(clip_at(v, 1), "edl.clip.eventname"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xF0\x9F\x8E\xAC");
    EXPECT_EQ(err.find("warning: ") != std::string::npos, c.warns) << err;
  }
}

// A list already in UTF-8 is parsed from the file itself; one with a byte-order
// mark or NUL bytes is parsed from the bytes checked here: the same list either way.
TEST(EdlXml, Utf8ListsReadAlikeWithMarkOrNulBytes) {
  const std::string body =
      "<xmeml><sequence><name>CAF\xC3\x89</name><rate><timebase>25</timebase></rate><media><video><track>"
      "<clipitem><name>A</name><start>0</start><end>25</end><file><name>\xC3\x89T\xC3\x89.MOV</name></file>"
      "</clipitem></track></video></media></sequence></xmeml>\n";
  const struct {
    const char* name;
    std::string text;
    bool warns;
  } cases[] = {
      {"plain.xml", body, false},
      {"marked.xml", "\xEF\xBB\xBF" + body, false},
      {"nul.xml", std::string("<xmeml>\0", 8) + body.substr(7), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    edl_file file(c.name, c.text);
    auto [edl, err] = read_reporting(file);
    EXPECT_EQ(show(edl->title()), "CAF\xC3\x89");
    auto v = edl->_video(0);
    ASSERT_EQ(count(v), 1u);
    EXPECT_EQ(edlText(source(clip_at(v, 0)), "edl.source.file"), "\xC3\x89T\xC3\x89.MOV");
    EXPECT_EQ(err.find("warning: ") != std::string::npos, c.warns) << err;
    EXPECT_EQ(err.find("error: "), std::string::npos) << err;
  }
  // A named pipe does not read twice: its list is parsed from the bytes read once.
  edl_file beside("beside.xml", "");
  const std::string pipe_path = (std::filesystem::path(show(beside.path())).parent_path() / "pipe.xml").string();
  ASSERT_EQ(mkfifo(pipe_path.c_str(), 0600), 0);
  // Opening a pipe for writing waits for a reader, so the writing needs its own thread while _init
  // reads here. A reader that opened the pipe a second time would wait for a writer that has
  // already gone.
  std::thread writer([&] { std::ofstream(pipe_path, std::ios::binary) << body; });
  auto edl = vq_new<zi_edl>(S(pipe_path.c_str()), vq_dict_of({{S("edl.info.framerate"), vq_value_of<double>({24.0})}}));
  edl->_init();
  writer.join();
  EXPECT_EQ(show(edl->title()), "CAF\xC3\x89");
  EXPECT_EQ(count(edl->_video(0)), 1u);
}

// Lists from other programs carry references a strict reader refuses: an
// ampersand starting no known reference stays itself, declared entities are not
// expanded, and a character XML forbids becomes U+FFFD.
TEST(EdlXml, LooseReferencesAreReadAsText) {
  const struct {
    const char* name;
    const char* doctype;
    const char* clip_name;
    const char* expected;
  } cases[] = {
      {"ampersands", "", "A & B &nbsp; &#x41 &amp;", "A & B &nbsp; &#x41 &"},
      {"declared", "<!DOCTYPE xmeml [<!ENTITY e \"EXPANDED\">]>", "&e;", "&e;"},
      {"forbidden", "", "&#1;&#x110000;&#x41;", "\xEF\xBF\xBD\xEF\xBF\xBD" "A"},
      {"cdata kept", "", "<![CDATA[&#1; & <b>]]>", "&#1; & <b>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    edl_file file("refs.xml", std::string("<?xml version=\"1.0\"?>") + c.doctype +
                                  "<xmeml><sequence><rate><timebase>10</timebase></rate><media><video><track>"
                                  "<clipitem><name>" + c.clip_name + "</name><start>0</start><end>5</end></clipitem>"
                                  "</track></video></media></sequence></xmeml>");
    auto [edl, err] = read_reporting(file);
    // Loose references are accepted in silence: neither a warning nor an error is written.
    EXPECT_EQ(err, "");
    auto v = edl->_video(0);
    ASSERT_EQ(count(v), 1u);
    EXPECT_EQ(edlText(clip_at(v, 0), "edl.clip.eventname"), c.expected);
  }
}

TEST(EdlXml, UnusableNumbersSkipTheirItem) {
  const std::string clips =
      "<clipitem><start>0</start><end>1e999</end></clipitem>\n"
      "<clipitem><start>nan</start><end>10</end></clipitem>\n"
      "<transitionitem><start>10</start><end>-inf</end><name>Cross dissolve</name></transitionitem>\n"
      "<clipitem><start>20</start><end>10</end></clipitem>\n"
      "<clipitem><start>10</start><end>20</end><in>5</in><out>15</out></clipitem>\n"
      "<clipitem><start>20</start><end>30</end></clipitem>\n";
  edl_file file("nums.xml", "<xmeml><sequence><rate><timebase>10</timebase></rate><media><video><track>\n" +
                                clips + "</track></video></media></sequence>\n<sequence><rate><timebase>1e-320"
                                "</timebase></rate><media><video><track><clipitem/></track></video></media>"
                                "</sequence></xmeml>");
  auto [edl, err] = read_reporting(file);
  // One line a kind: unusable numbers (three items from line 2), the item that
  // ends before it starts, and the second sequence's timebase.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;
  for (const char* where : {"line 2: <end> \"1e999\" is not a usable frame count; item skipped (3 in all)",
                            "line 5: <clipitem> ends before it starts", "line 9"})
    EXPECT_NE(err.find(where), std::string::npos) << where << "\n" << err;
  auto v = edl->_video(0);
  ASSERT_EQ(count(v), 2u);
  expect_clip(clip_at(v, 0), "clip", 1, 2, "<null>", 0.5, 1.5);
  // A clip item without in and out reads 0 for both, not the previous item's.
  expect_clip(clip_at(v, 1), "clip", 2, 3, "<null>", 0, 0);
}

}  // namespace
