// Timelines over the stand-in readers: frames and sound requests at the mapped
// media times across cuts, nested timelines, archives and concurrent evaluation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "audio_fixtures.h"
#include "movie_fixtures.h"
#include "picture_fixtures.h"
#include "sound_fixtures.h"
#include "timeline_fixtures.h"
#include "vqbase/vq_media.h"
#include "vqbase/vq_coder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_thread.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_group.h"

using namespace timeline_fixtures;

namespace {

vq_sptr<zi_clip> media_clip(const vq_sptr<zi_library>& library, const vq_sptr<zi_handle>& handle, double bgn) {
  vq_sptr<zi_graph> graph = zi_asset_loader::create_asset_graph(library->_asset(handle), false);
  return zi_clip::create(handle, graph, MediaTypeVideo(), bgn, bgn + 10.0);
}

vq_sptr<zi_timeline> media_timeline_of(std::initializer_list<vq_sptr<zi_track>> tracks) {
  return zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_from(tracks)}}));
}

// A library of one asset over a real file (its sound alone, or picture and
// sound), and clips of it from a media time on.
struct file_asset {
  vq_sptr<zi_handle> handle;
  vq_sptr<zi_library> library;
  bool audio_only = false;

  vq_sptr<zi_clip> clip(double bgn, double length) const {
    return zi_clip::create(handle, zi_asset_loader::create_asset_graph(library->_asset(handle), audio_only),
                           audio_only ? MediaTypeAudio() : MediaTypeVideo(), bgn, bgn + length);
  }
};

file_asset file_asset_of(const std::string& path, bool audio_only) {
  vq_sptr<zi_media> media = vq_media_info_create(text(path.c_str()));
  if (!media || !media->_info()) return {};
  vq_sptr<zi_handle> handle = zi_handle::create(text(path.c_str()));
  vq_sptr<zi_graph> graph = audio_only ? zi_asset_loader::create_audio_graph(media->_info())
                                       : zi_asset_loader::create_wgraph(media->_info());
  return {handle, zi_library::create()->_add_asset(zi_asset::create(handle, nullptr, graph)), audio_only};
}

// The ranges the pieces of a sound asked the media layer for, in play order.
std::vector<std::vector<double>> requested_ranges(const vq_sptr<zi_sound>& sound) {
  std::vector<std::vector<double>> out;
  if (!sound) return out;
  vq_sptr<zi_dict> state = sound->_state();
  if (vq_sptr<zi_array> parts = state->value_as<zi_array>(text("sounds"))) {
    for (uint64_t i = 0; i < parts->_count(); ++i)
      for (auto& r : requested_ranges(vq_query<zi_sound>(parts->_element(i)))) out.push_back(r);
    return out;
  }
  out.push_back(doubles_at(state.get(), MediaTimeRangeKey(), 2));
  return out;
}

// What a timeline shows and plays at a time, in a form that compares across runs.
struct seen {
  int frame;
  std::vector<std::vector<double>> sound;
  bool operator==(const seen&) const = default;
};

seen seen_at(const vq_sptr<zi_timeline>& timeline, const vq_sptr<zi_library>& library, double t) {
  vq_sptr<zi_sample> sample =
      sample_of(timeline->_value(context(t, vq_dict_of({{zi_sample::kTimescaleKey(), number(10)}}), library)));
  if (!sample) return {-2, {}};
  return {frame_number_of(sample->_video()), requested_ranges(sample->_audio())};
}

struct cut {
  vq_sptr<zi_library> library;
  vq_sptr<zi_timeline> timeline;
};

// Track one: [0, 1) of a.vqm from 0.5 (clip bgn 0.2), [1, 2) of b.vqm from 0.
// Track two: [0, 2) of b.vqm from 0.3, muted.
cut two_track_cut() {
  std::vector<vq_sptr<zi_handle>> handles;
  vq_sptr<zi_library> library = media_library({"/stand-in/a.vqm", "/stand-in/b.vqm"}, &handles);
  vq_sptr<zi_track> first = track({segment(media_clip(library, handles[0], 0.2), 0, 1, 0.5),
                                   segment(media_clip(library, handles[1], 0.0), 1, 2, 0.0)});
  vq_sptr<zi_track> second = track({segment(media_clip(library, handles[1], 0.0), 0, 2, 0.3, {{zi_segment::kMutedKey(), integer(1)}})});
  return {library, media_timeline_of({first, second})};
}

TEST(TimelineMedia, FramesAndSoundFollowTheMappedTimesAcrossCuts) {
  cut c = two_track_cut();
  vq_sptr<zi_timeline> one_track = media_timeline_of({vq_query<zi_track>(c.timeline->_tracks()->_element(0))});
  // 0.3 + 0.5 + 0.2 = 1.0 s of a: frame 10; 1.55 - 1 = 0.55 s of b: frame 5.
  EXPECT_EQ(seen_at(one_track, c.library, 0.3).frame, 10);
  EXPECT_EQ(seen_at(one_track, c.library, 1.55).frame, 5);
  EXPECT_EQ(seen_at(one_track, c.library, 2.5).frame, -1) << "after the last segment: no picture";

  // The frame [0.95, 1.05) crosses the cut: a from 1.65 for 0.05 s, then b from 0 for 0.05 s.
  seen across = seen_at(one_track, c.library, 0.95);
  EXPECT_EQ(across.frame, 16);
  ASSERT_EQ(across.sound.size(), 2u);
  EXPECT_NEAR(across.sound[0][0], 1.65, 1e-9);
  EXPECT_NEAR(across.sound[0][1], 0.05, 1e-9);
  EXPECT_NEAR(across.sound[1][0], 0.0, 1e-9);
  EXPECT_NEAR(across.sound[1][1], 0.05, 1e-9);

  // Inside one segment the frame's sound starts at the clip's media time.
  seen inside = seen_at(one_track, c.library, 0.3);
  ASSERT_EQ(inside.sound.size(), 1u);
  EXPECT_NEAR(inside.sound[0][0], 1.0, 1e-9);
  EXPECT_NEAR(inside.sound[0][1], 0.1, 1e-9);

  // The muted second track shows its picture but adds no sound.
  vq_sptr<zi_timeline> muted_only = media_timeline_of({vq_query<zi_track>(c.timeline->_tracks()->_element(1))});
  vq_sptr<zi_sample> sample = sample_of(muted_only->_value(context(0.5, nullptr, c.library)));
  ASSERT_TRUE(sample);
  EXPECT_EQ(frame_number_of(sample->_video()), 8);
  EXPECT_FALSE(sample->_audio());
}

TEST(TimelineMedia, NestedTimelinePlaysAtTheMappedTime) {
  cut c = two_track_cut();
  vq_sptr<zi_timeline> inner = media_timeline_of({vq_query<zi_track>(c.timeline->_tracks()->_element(0))});
  vq_sptr<zi_handle> nested = zi_handle::create(text("nested"));
  vq_sptr<zi_library> library = c.library->_add_asset(zi_asset::create(nested, nullptr, inner));
  // Outer [3, 5) shows the nested timeline from 1.0 (src_in 0.5, bgn 0.5).
  vq_sptr<zi_timeline> outer = media_timeline_of({track({segment(media_clip(library, nested, 0.5), 3, 5, 0.5)})});
  // Outer 3.05 -> nested 1.05 -> b at 0.05: frame 0; outer 3.6 -> nested 1.6 -> frame 6.
  EXPECT_EQ(seen_at(outer, library, 3.05).frame, 0);
  EXPECT_EQ(seen_at(outer, library, 3.6).frame, 6);
  EXPECT_TRUE(media_clip(library, nested, 0)->_is_timeline(context(0, nullptr, library)));
}

// A sequence of three shots, each a group over 2 s of one stand-in file from k
// seconds in; the sequence's storyline plays them one after the other.
TEST(TimelineMedia, StoryGroupPlaysItsShotsInOrder) {
  std::vector<vq_sptr<zi_handle>> media;
  vq_sptr<zi_library> library = media_library({"/stand-in/a.vqm", "/stand-in/b.vqm", "/stand-in/c.vqm"}, &media);
  vq_sptr<zi_group> sequence = zi_group::create(text("Story Group"));
  for (int k = 0; k < 3; ++k) {
    vq_sptr<zi_track> shot_track = track({segment(media_clip(library, media[k], 0.0), 0, 2, double(k))});
    vq_sptr<zi_group> shot = zi_group::create(text("Shot"))->_with_timeline(media_timeline_of({shot_track}));
    vq_sptr<zi_handle> handle = zi_handle::create(text(("shot" + std::to_string(k)).c_str()));
    library = library->_add_asset(zi_asset::create(handle, nullptr, shot));
    sequence = sequence->_take_child(handle, k, shot,
                                     vq_dict_of({{text("name"), text("shot")}, {text("start"), number(0)}, {text("end"), number(2)}}));
  }
  ASSERT_EQ(vq_query<zi_storygroup>(sequence)->_storyline_handles()->_count(), 3u);
  // Sequence time 2k + 0.5 is shot k at 0.5, its file at k + 0.5 s: frame 10k + 5 at 10 frames a second.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(seen_at(sequence, library, 2 * k + 0.5).frame, 10 * k + 5) << k;
  EXPECT_EQ(seen_at(sequence, library, 6.5).frame, -1);
}

struct self_reference_job {
  vq_sptr<zi_timeline> timeline;
  vq_sptr<zi_library> library;
  vq_sptr<zi_value> result;
  bool finished = false;
};

TEST(TimelineMedia, TimelineHoldingItsOwnAssetStopsAtTheDepthBoundOnAPoolThread) {
  vq_sptr<zi_handle> own = zi_handle::create(text("loop"));
  vq_sptr<zi_clip> clip = zi_clip::create(own, zi_asset_loader::create_asset_graph(zi_asset::create(own, nullptr, nullptr), false),
                                          MediaTypeVideo());
  vq_sptr<zi_timeline> loop = media_timeline_of({track({segment(clip, 0, 10)})});
  self_reference_job job{loop, zi_library::create()->_add_asset(zi_asset::create(own, nullptr, loop)), nullptr};
  vq_sptr<zi_semaphore> done = vq_semaphore_create(0);
  static self_reference_job* running = nullptr;
  running = &job;
  vq_sptr<zi_thread> worker = vq_thread_pool_submit(
      [](zi_object*, zi_object* signal) {
        running->result = running->timeline->_value(context(1.0, nullptr, running->library));
        running->finished = true;
        static_cast<zi_semaphore*>(signal)->_signal();
      },
      nullptr, done.get(), 0);
  ASSERT_TRUE(worker);
  done->_wait();
  EXPECT_TRUE(job.finished);
  vq_sptr<zi_sample> sample = sample_of(job.result);
  ASSERT_TRUE(sample) << "the outermost timeline still answers";
  EXPECT_FALSE(sample->_video());
}

TEST(TimelineMedia, ArchivedLibraryKeepsUidsAndEvaluatesEqual) {
  cut c = two_track_cut();
  vq_sptr<zi_handle> handle = zi_handle::create(text("cut"));
  vq_sptr<zi_library> library = c.library->_add_asset(zi_asset::create(handle, nullptr, c.timeline));
  vq_sptr<zi_data> bytes = zi_coder::encode_object(library);
  ASSERT_TRUE(bytes);
  vq_sptr<zi_library> back = vq_query<zi_library>(zi_coder::decode_object(bytes));
  ASSERT_TRUE(back);
  vq_sptr<zi_asset> asset = back->_asset(zi_handle::find(handle->_uid(), handle->_version()));
  ASSERT_TRUE(asset);
  vq_sptr<zi_timeline> read = vq_query<zi_timeline>(asset->_object());
  ASSERT_TRUE(read);
  ASSERT_NE(read, c.timeline);
  ASSERT_EQ(read->_tracks()->_count(), 2u);
  for (uint64_t t = 0; t < 2; ++t) {
    vq_sptr<zi_track> a = vq_query<zi_track>(c.timeline->_tracks()->_element(t));
    vq_sptr<zi_track> b = vq_query<zi_track>(read->_tracks()->_element(t));
    EXPECT_EQ(zi_string::compare(a->_uid().get(), b->_uid().get()), 0);
    for (uint64_t s = 0; s < a->_segments()->_count(); ++s) {
      vq_sptr<zi_clip> ca = vq_query<zi_segment>(a->_segments()->_element(s))->_clip();
      vq_sptr<zi_clip> cb = vq_query<zi_segment>(b->_segments()->_element(s))->_clip();
      EXPECT_EQ(zi_string::compare(ca->_uid().get(), cb->_uid().get()), 0);
      EXPECT_EQ(ca->_handle(), cb->_handle());
    }
  }
  for (double t : {0.05, 0.3, 0.95, 1.55, 1.9})
    EXPECT_TRUE(seen_at(read, back, t) == seen_at(c.timeline, library, t)) << "at " << t;
}

TEST(TimelineMedia, EightThreadsSeeWhatOneThreadSees) {
  cut c = two_track_cut();
  std::vector<double> times;
  for (int i = 0; i < 40; ++i) times.push_back(i * 0.05);
  std::vector<seen> expected;
  for (double t : times) expected.push_back(seen_at(c.timeline, c.library, t));
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int k = 0; k < 8; ++k)
    threads.emplace_back([&, k] {
      for (size_t i = 0; i < times.size(); ++i) {
        size_t at = (i + 5 * k) % times.size();
        if (!(seen_at(c.timeline, c.library, times[at]) == expected[at])) ++mismatches[k];
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

// Seeds of the timeline archive fuzzer: VQ_TIMELINE_CORPUS=<folder> writes them.
TEST(TimelineCorpus, WritesSeedsOnRequest) {
  const char* folder = std::getenv("VQ_TIMELINE_CORPUS");
  if (folder == nullptr) GTEST_SKIP() << "set VQ_TIMELINE_CORPUS to write the seed corpus";
  cut c = two_track_cut();
  vq_sptr<zi_handle> own = zi_handle::create(text("cut"));
  vq_sptr<zi_library> library = c.library->_add_asset(zi_asset::create(own, nullptr, c.timeline));
  vq_sptr<zi_clip> nested_clip = media_clip(library, own, 0.5);
  vq_sptr<zi_handle> loop_handle = zi_handle::create(text("loop"));
  vq_sptr<zi_clip> loop_clip = zi_clip::create(
      loop_handle, zi_asset_loader::create_asset_graph(zi_asset::create(loop_handle, nullptr, nullptr), false), MediaTypeVideo());
  vq_sptr<zi_clip> transition = zi_clip::create(vq_dict_of({{zi_clip::kTransitionKey(), integer(1)}}));
  vq_sptr<zi_timeline> looped = media_timeline_of({track({segment(nested_clip, 0, 1), segment(transition, 1, 1.5),
                                                    segment(loop_clip, 1.5, 3, 0.25, {{zi_segment::kDisabledKey(), integer(1)}}),
                                                    segment(loop_clip, 3, 4)},
                                                   {{zi_track::kMutedKey(), integer(1)}})});
  const std::pair<const char*, vq_sptr<zi_object>> seeds[] = {
      {"library_two_tracks", library},
      {"timeline_alone", c.timeline},
      {"library_nested_loop", library->_add_asset(zi_asset::create(loop_handle, nullptr, looped))},
  };
  for (const auto& [file, object] : seeds) {
    vq_sptr<zi_data> bytes = zi_coder::encode_object(object);
    ASSERT_TRUE(bytes);
    std::ofstream(std::string(folder) + "/" + file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->_bytes()), static_cast<std::streamsize>(bytes->_length()));
  }
}

// A real audio file written by the ffmpeg program: the timeline's sound holds the
// file's samples at the mapped media times, across a cut.
TEST(TimelineMedia, SoundOfARealFileFollowsTheMappedTimes) {
  media_fixtures::scratch_dir dir;
  const std::string file = audio_fixtures::write(dir, "tone.wav", 48000, 2, 48000 * 3, {"-c:a", "pcm_s16le"});
  ASSERT_FALSE(file.empty());
  const file_asset tone = file_asset_of(file, true);
  ASSERT_TRUE(tone.library);
  const vq_sptr<zi_library>& library = tone.library;
  auto clip = [&](double bgn) { return tone.clip(bgn, 3); };
  vq_sptr<zi_timeline> t = media_timeline_of({track({segment(clip(0.25), 0, 1, 0.5), segment(clip(0.0), 1, 2, 0.0)})});
  vq_sptr<zi_dict> options = vq_dict_of({{zi_sample::kTimescaleKey(), number(10)}});
  struct Case {
    double at;
    std::vector<std::pair<double, double>> media;  // (start, duration) of the file, in play order
  } cases[] = {
      {0.3, {{1.05, 0.1}}},
      {0.95, {{1.7, 0.05}, {0.0, 0.05}}},
      {1.5, {{0.5, 0.1}}},
  };
  for (const Case& c : cases) {
    vq_sptr<zi_sample> sample = sample_of(t->_value(context(c.at, options, library)));
    ASSERT_TRUE(sample && sample->_audio()) << c.at;
    std::vector<float> expected;
    for (auto [start, duration] : c.media) {
      std::vector<float> part = audio_fixtures::read_range(file, start, duration, 48000);
      expected.insert(expected.end(), part.begin(), part.end());
    }
    ASSERT_EQ(expected.size(), size_t(2 * 48000 * 0.1 + 0.5)) << c.at;
    std::vector<float> got = sounds::read(sample->_audio()->_source());
    ASSERT_EQ(got.size(), expected.size()) << c.at;
    EXPECT_EQ(got, expected) << c.at;
  }
}

// A real movie written by the ffmpeg program: H.264 with B-frames, 24 frames a
// second, each frame showing its number as its grey level, and a PCM sound
// track of a known signal. On a timeline with a cut, the picture at a time is
// the frame of the mapped media time, and the sound holds the signal's samples
// from that same time on.
TEST(TimelineMedia, MovieWithSoundShowsAndPlaysTheMappedTimes) {
  namespace pf = picture_fixtures;
  media_fixtures::scratch_dir dir;
  constexpr int kRate = 48000, kFps = 24;
  constexpr double kSeconds = 3;
  const std::vector<int16_t> signal = audio_fixtures::signal(int64_t(kRate * kSeconds), 2);
  const std::string raw = dir.file("signal.pcm");
  std::ofstream(raw, std::ios::binary)
      .write(reinterpret_cast<const char*>(signal.data()), std::streamsize(signal.size() * 2));
  const std::string movie = movie_fixtures::make(
      dir, "numbered.mov",
      {"-f", "lavfi", "-i", "color=c=black:s=64x48:r=24:d=3,format=yuv420p,geq=lum='16+N*3':cb=128:cr=128", "-f",
       "s16le", "-ar", std::to_string(kRate), "-ch_layout", "stereo", "-i", raw, "-c:v", "libx264", "-qp", "0", "-g",
       "12", "-bf", "2", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"});
  ASSERT_FALSE(movie.empty());

  // The grey level of every frame as ffmpeg decodes it, in frame order.
  const std::string decoded = movie_fixtures::ffmpeg_frames(movie, "argb");
  const size_t frame_bytes = 64 * 48 * 4;
  ASSERT_EQ(decoded.size(), frame_bytes * size_t(kFps * kSeconds));
  std::vector<double> levels;
  for (size_t at = 0; at < decoded.size(); at += frame_bytes)
    levels.push_back(uint8_t(decoded[at + (24 * 64 + 32) * 4 + 2]) / 255.0);
  auto frame_showing = [&](double level) {
    size_t best = 0;
    for (size_t k = 1; k < levels.size(); ++k)
      if (std::fabs(levels[k] - level) < std::fabs(levels[best] - level)) best = k;
    return std::fabs(levels[best] - level) < 1.5 / 255 ? int(best) : -1;
  };

  const file_asset numbered = file_asset_of(movie, false);
  ASSERT_TRUE(numbered.library);
  const vq_sptr<zi_library>& library = numbered.library;
  auto clip = [&](double bgn) { return numbered.clip(bgn, kSeconds); };
  // [0, 1) of the movie from 1.25 s (clip bgn 0.25, segment in 1.0), [1, 2) from 0.5 s.
  vq_sptr<zi_timeline> t = media_timeline_of({track({segment(clip(0.25), 0, 1, 1.0), segment(clip(0.0), 1, 2, 0.5)})});
  vq_sptr<zi_dict> options = vq_dict_of({{zi_sample::kTimescaleKey(), number(kFps)}});
  struct at_time {
    double t, media;
  } cases[] = {{0.0, 1.25}, {0.5, 1.75}, {23.0 / 24, 1.25 + 23.0 / 24}, {1.0, 0.5}, {1.5, 1.0}, {1.0 + 13.0 / 24, 0.5 + 13.0 / 24}};
  for (const at_time& c : cases) {
    const std::string where = "at " + std::to_string(c.t);
    vq_sptr<zi_sample> sample = sample_of(t->_value(context(c.t, options, library)));
    ASSERT_TRUE(sample && sample->_video() && sample->_audio()) << where;
    const pf::picture got = pf::render(sample->_video().get(), {64, 48}, false);
    ASSERT_FALSE(got.rgba.empty()) << where;
    EXPECT_EQ(frame_showing(got.at(32, 24)[1]), int(std::floor(c.media * kFps + 1e-9))) << where;

    // One frame's duration of sound from the mapped time, against the signal itself.
    const std::vector<float> sound = sounds::read(sample->_audio()->_source());
    const size_t first = size_t(std::llround(c.media * kRate));
    ASSERT_EQ(sound.size(), size_t(2 * kRate / kFps)) << where;
    size_t off = 0;
    for (size_t i = 0; i < sound.size(); ++i)
      if (std::fabs(sound[i] - signal[first * 2 + i] / 32768.0f) > 1e-6f) ++off;
    EXPECT_EQ(off, 0u) << where << ": first sample " << sound[0] * 32768 << ", signal there " << signal[first * 2];
  }
}

}  // namespace
