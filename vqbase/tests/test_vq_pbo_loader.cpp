/*
 * Tests how a path's extension and the requested media type pick a loader class, and when an
 * opened frame is really decoded. Requests go through open or vq_pbo_load_frame, and loader_of
 * reads the chosen class back from the frame's information. The fixture installs the test loaders
 * before each test. Tests add registrations of their own and never remove them, so each uses
 * extensions that the others do not.
 */
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "media_test_loaders.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"

namespace {

using media_test_loaders::kLoaderClassKey;

vq_sptr<zi_string> text(const std::string& s) { return zi_string::create(s.c_str()); }

// Leaves MediaTypesKey out altogether when no type is given, so that such requests exercise the
// default type.
vq_sptr<zi_pbo> open(const std::string& path, const vq_sptr<zi_string>& type = {}) {
  return vq_media_open(type ? vq_dict_of({{MediaPathKey(), text(path)}, {MediaTypesKey(), type}})
                            : vq_dict_of({{MediaPathKey(), text(path)}}));
}

// Keeps two outcomes apart: "(nothing)" when the open gave no object, "(no loader)" when the
// object's information names no class.
std::string loader_of(const vq_sptr<zi_pbo>& pbo) {
  if (!pbo) return "(nothing)";
  const vq_sptr<zi_string> name = pbo->_info()->value_as<zi_string>(kLoaderClassKey());
  return name ? name->_characters() : "(no loader)";
}

void register_extension(const vq_sptr<zi_string>& type, const char* loader, const char* extension) {
  // Held as a zi_object pointer because create_list takes addresses of such pointers, ended by
  // nullptr.
  const vq_sptr<zi_object> ext = text(extension);
  zi_pbo_loader::register_class(nullptr, type, text(loader), zi_array::create_list(&ext, nullptr));
}

class MediaOpening : public testing::Test {
 protected:
  // Runs once per test in the same process, so install() has to cope with repeated calls.
  void SetUp() override { media_test_loaders::install(); }
};

TEST_F(MediaOpening, ExtensionsMatchWhateverTheirCase) {
  for (const char* path : {"/m/a.vqv", "/m/b.VQV", "/m/c.Vqv"}) EXPECT_EQ(loader_of(open(path)), "vq_test_video_loader") << path;
}

TEST_F(MediaOpening, PathsThatOpenNothing) {
  // Registered on purpose: they must still not be found.
  register_extension(MediaTypeVideo(), "vq_test_video_loader", "2/readme");
  register_extension(MediaTypeVideo(), "vq_test_video_loader", "abcdefghijklmnop");  // 16 bytes
  register_extension(MediaTypeVideo(), "vq_test_video_loader", "abcdefghijklmno");   // 15 bytes
  EXPECT_EQ(loader_of(open("/m/long.abcdefghijklmno")), "vq_test_video_loader");

  // Only a dot in the last path component counts. Taking everything after the last dot of
  // "/media/take.2/readme" would give "2/readme", which is registered above and would wrongly
  // open.
  for (const char* path : {"/media/take.2/readme", "/media/noextension", "/m/long.abcdefghijklmnop", "/m/a.unknown",
                           "/m/dir.vqv/file", "/m/trailing."}) {
    EXPECT_EQ(open(path), nullptr) << path;
  }
  // A request without a path opens nothing, just like a null request.
  EXPECT_EQ(vq_media_open(vq_dict_of({{MediaTimeKey(), vq_value_of<double>({1.0})}})), nullptr);
  EXPECT_EQ(vq_media_open({}), nullptr);
  EXPECT_EQ(open("/m/a.vqv", MediaTypeText()), nullptr);  // nothing registered for text
}

TEST_F(MediaOpening, MediaTypeSelectsTheLoader) {
  struct Case {
    const char* path;
    vq_sptr<zi_string> type;
    const char* loader;
  };
  const Case cases[] = {
      {"/m/sound.vqa", {}, "(nothing)"},  // no type means video
      {"/m/sound.vqa", MediaTypeAudio(), "vq_test_audio_loader"},
      {"/m/movie.vqm", {}, "vq_test_video_loader"},
      {"/m/movie.vqm", MediaTypeVideo(), "vq_test_video_loader"},
      {"/m/movie.vqm", MediaTypeAudio(), "vq_test_audio_loader"},
  };
  for (const auto& c : cases) EXPECT_EQ(loader_of(open(c.path, c.type)), c.loader) << c.path;
}

TEST_F(MediaOpening, RequestsForOneFrameShareOneBuffer) {
  const vq_sptr<zi_string> path = text("/m/frames.vqv");
  // Expected bytes fit frames of a tenth of a second, rounded down: 0.31 and 0.39 fall in frame 3,
  // 0.41 in frame 4.
  const vq_sptr<zi_pbo> a = vq_pbo_load_frame(path, 0.31), b = vq_pbo_load_frame(path, 0.39);
  const vq_sptr<zi_pbo> c = vq_pbo_load_frame(path, 0.41);
  // b needs no check of its own, as the next line compares it with a.
  ASSERT_TRUE(a && c);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a.get(), c.get());
  EXPECT_EQ(a->_buffer().data[0], 3);
  EXPECT_EQ(c->_buffer().data[0], 4);
}

TEST_F(MediaOpening, LateRegistrationAffectsOnlyNewPathInformation) {
  register_extension(MediaTypeVideo(), "vq_test_video_loader", "vql");
  // Held to the end of the test, so the path's information is still in use when the same path is
  // opened again.
  const vq_sptr<zi_pbo> kept = open("/m/kept.vql");
  EXPECT_EQ(loader_of(kept), "vq_test_video_loader");

  // The audio loader is registered under the video type on purpose: its name then shows which
  // registration an open used.
  register_extension(MediaTypeVideo(), "vq_test_audio_loader", "vql");
  EXPECT_EQ(loader_of(open("/m/kept.vql")), "vq_test_video_loader");  // its path information lives on
  EXPECT_EQ(loader_of(open("/m/new.vql")), "vq_test_audio_loader");
  EXPECT_EQ(loader_of(open("/m/other.vqv")), "vq_test_video_loader");  // other extensions untouched
}

TEST_F(MediaOpening, RegistrationReportsWhatItAdded) {
  vq_sptr<zi_dict> added = vq_dict_of({});
  const vq_sptr<zi_object> a = text("vqr1"), b = text("vqr2");
  // The first argument is replaced on return by a dictionary from each added extension to its
  // loader class name.
  zi_pbo_loader::register_class(&added, MediaTypeVideo(), text("vq_test_video_loader"), zi_array::create_list(&a, &b, nullptr));
  ASSERT_TRUE(added);
  EXPECT_EQ(added->_count(), 2u);
  EXPECT_STREQ(added->value_as<zi_string>(text("vqr2"))->_characters(), "vq_test_video_loader");
  // Without a media type nothing is added, and the dictionary left by the previous call gives way
  // to null.
  zi_pbo_loader::register_class(&added, {}, text("vq_test_video_loader"), zi_array::create_list(&a, nullptr));
  EXPECT_EQ(added, nullptr);
  zi_pbo_loader::register_class(&added, MediaTypeVideo(), text("vq_test_video_loader"), zi_array::create());
  EXPECT_EQ(added, nullptr);
}

TEST_F(MediaOpening, NothingDecodesUntilAskedAndThenOnceForAllThreads) {
  // The counters are shared by the whole process, so the test compares differences, not absolute
  // values.
  const int before = media_test_loaders::decodes.load();
  const int frames_before = media_test_loaders::frames_made.load();
  const vq_sptr<zi_pbo> frame = vq_pbo_load_frame(text("/m/lazy.vqv"), 1.25);
  ASSERT_TRUE(frame);
  const vq_sptr<zi_dict> info = frame->_info();  // waits for the opening only
  EXPECT_TRUE(info->value_as<zi_value>(MediaVideoDimensionsKey()));
  EXPECT_FALSE(vq_pbo_is_surface_backed(frame));
  EXPECT_EQ(media_test_loaders::frames_made.load(), frames_before);  // not even asked of the decoder
  EXPECT_EQ(media_test_loaders::decodes.load(), before);

  // All threads are let go at once, so that they meet on the first request.
  std::vector<vq_pixbuf> seen(8);
  std::latch start(std::ptrdiff_t(seen.size()));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      seen[i] = frame->_buffer();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(media_test_loaders::frames_made.load(), frames_before + 1);  // the decoder was asked once
  EXPECT_EQ(media_test_loaders::decodes.load(), before + 1);
  for (const auto& b : seen) {
    ASSERT_EQ(b.data, seen[0].data);
    // Time 1.25 falls in frame 12 by the same tenth-of-a-second count.
    EXPECT_EQ(b.data[0], 12);
  }
}

TEST_F(MediaOpening, AFailedDecoderAnswersWithItsErrorAndNoData) {
  // Opening succeeds even though decoding cannot: the caller gets an object, and learns of the
  // failure from MediaErrorKey or from a null data pointer.
  const vq_sptr<zi_pbo> frame = open("/m/broken.vqv");
  ASSERT_TRUE(frame);
  EXPECT_STREQ(frame->_info()->value_as<zi_string>(MediaErrorKey())->_characters(), "cannot decode");
  EXPECT_EQ(frame->_event(), nullptr);
  const vq_pixbuf b = frame->_buffer();
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.width, 0u);
}

TEST_F(MediaOpening, ARegisteredClassThatDoesNotExistStopsTheProcess) {
  // This style runs the death test in a freshly started copy of the binary, which suits a process
  // where other tests have started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  register_extension(MediaTypeVideo(), "vq_no_such_loader", "vqx");
  EXPECT_DEATH(open("/m/a.vqx"), "class vq_no_such_loader: internal error");
}

}  // namespace
