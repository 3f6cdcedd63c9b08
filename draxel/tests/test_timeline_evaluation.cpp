// A scene timeline of nested shot timelines, edited through its models and
// committed, is evaluated by the timeline engine at every frame: the sound
// each frame asks of the media (a WAV written by the ffmpeg program) starts
// at the media time that the scene's and the shots' models map it to.

#include "timeline_fixtures.h"
#include "library_fixtures.h"

#include "library/VQMediaAssets.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_effect.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_sound.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_group.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <cmath>

using namespace tmfix;
using namespace tlfix;

namespace {

// The media start of the first piece of sound the frame at t asks for; -1 for none.
double soundStartAt(const vq_sptr<zi_track> &track, const vq_sptr<zi_library> &lib, double t) {
  vq_sptr<zi_dict> options = vq_dict_of({{zi_sample::kTimescaleKey(), num(25)}});
  vq_sptr<zi_sample> sample = vq_value_object<zi_sample>(track->_value(zi_context::create(lib, t, options)));
  vq_sptr<zi_sound> sound = sample ? sample->_audio() : nullptr;
  while (sound) {
    vq_sptr<zi_dict> state = sound->_state();
    if (vq_sptr<zi_value> range = state->value_as<zi_value>(MediaTimeRangeKey()))
      return range->element_as<double>(0);
    vq_sptr<zi_array> parts = state->value_as<zi_array>(str("sounds"));
    sound = parts && parts->_count() ? vq_query<zi_sound>(parts->_element(0)) : nullptr;
  }
  return -1;
}

} // namespace

TEST(TimelineEvaluation, NestedShotsPlayTheMappedMediaTimes) {
  QTemporaryDir dir;
  const QString path = libfix::writeWav(dir, "tone.wav", 12);
  ASSERT_FALSE(path.isEmpty());
  vq_sptr<zi_asset> wav = VQAssetFromURL(QUrl::fromLocalFile(path));
  ASSERT_TRUE(wav);
  vq_sptr<zi_library> lib = zi_library::create()->_add_asset(wav);
  vq_sptr<zi_clip> media = VQClipFromAsset(wav);
  ASSERT_TRUE(media);
  // Shot k: the sound from source k over [0, 6).
  vq_sptr<zi_handle> shots[3];
  for (int k = 0; k < 3; ++k) {
    shots[k] = zi_handle::create();
    vq_sptr<zi_timeline> shot = timeline({{segment(0, 6, k, k + 6, {}, media)}});
    lib = lib->_add_asset(zi_asset::create(shots[k], vq_dict_of({}), zi_group::create(shot)));
  }
  auto nestedClip = [&](int k) {
    vq_sptr<zi_graph> graph = zi_asset_loader::create_asset_graph(lib->_asset(shots[k]), false);
    return zi_clip::create(shots[k], graph, MediaTypeVideo(), 0.0, 6.0);
  };
  vq_sptr<zi_timeline> scene =
      timeline({{segment(0, 2, 1, 3, {}, nestedClip(0)), segment(2, 4, 0, 2, {}, nestedClip(1)),
                 segment(5, 6, 2, 3, {}, nestedClip(2))}});

  auto m = VQTimelineModel::initWithTimeline(scene);
  m->setLibrary(wrap(lib));
  const VQSegmentList s = m->tracks()[0]->segments();
  // Trim the first, slip the second, move the third; then edit shot 2's own
  // timeline through its model too.
  m->setEditing(true);
  s[0]->setEnd(1.6, 25);
  s[1]->setSrcIn(0.4);
  s[1]->setSrcOut(2.4);
  m->tracks()[0]->moveSegmentsFrom(s[2], s[2], -0.44);
  m->concludeEditingOperation(nullptr);
  auto shot2 = VQTimelineModel::newWithHandle(wrap(shots[2]), wrap(lib));
  shot2->tracks()[0]->segments()[0]->setSrcIn(2.2); // committed at once
  lib = lib->_add_asset(vq_query<zi_asset>(shot2->libraryUpdate()[0]->base()));

  vq_sptr<zi_track> committed = vq_query<zi_track>(m->_timeline()->_tracks()->_element(0));
  ASSERT_TRUE(committed);
  int heard = 0;
  for (int f = 0; f < 150; ++f) {
    const double t = f / 25.0;
    double expected = -1;
    for (const auto &seg : s) {
      if (!(seg->bgn() <= t && t < seg->end()))
        continue;
      const double shotTime = t - seg->bgn() + seg->srcIn();
      auto shot = VQTimelineModel::newWithHandle(seg->handleObject(), wrap(lib));
      const auto &inner = shot->tracks()[0]->segments()[0];
      if (inner->bgn() <= shotTime && shotTime < inner->end())
        expected = shotTime - inner->bgn() + inner->srcIn() + media->_begin();
      break;
    }
    const double got = soundStartAt(committed, lib, t);
    if (expected < 0)
      EXPECT_LT(got, 0) << "frame " << f;
    else
      ASSERT_NEAR(got, expected, 1e-6) << "frame " << f;
    heard += expected >= 0;
  }
  EXPECT_GT(heard, 100);
}
