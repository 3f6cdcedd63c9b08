/*
 * Generates a three-second colour movie and a tone with ffmpeg, wraps both as assets in a small
 * library, and opens the scene that uses them in a timeline tab. The ClipViewProject constructor
 * does this in a fixed order, since the library needs the assets and the tab needs the document.
 * Its other methods read the tab, document and folder left behind. writeColourMovie paints colours
 * that dominantPrimary can tell apart.
 */
#include "clip_view_test_support.h"

#include "document_test_support.h"
#include "library_fixtures.h"
#include "timeline_model_fixtures.h"

#include "clip_view/VQSegmentViewController.h"
#include "document/VQDocument.h"
#include "document/VQProjectPackage.h"
#include "document/VQProjectSettings.h"
#include "kit/VQPackageStore.h"
#include "kit/VQDocumentRegistry.h"
#include "library/VQEngineBridge.h"
#include "library/VQMediaAssets.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "library/VQLibrary.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "ui/VQTabView.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_track.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QUrl>

namespace cvfix {

namespace {

// The sine source of ffmpeg has an amplitude of 1/8, so volume=6 lifts the tone to 6/8 without
// clipping.
QString writeTone(const QString &folder) {
  const QString path = folder + "/tone.wav";
  return libfix::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=220:sample_rate=48000:duration=3", "-af", "volume=6",
                         "-c:a", "pcm_s16le", path})
             ? path
             : QString();
}

} // namespace

ClipViewProject::ClipViewProject() {
  folder = qEnvironmentVariable("VQ_SAVE_CLIP_VIEW_PROJECT");
  if (folder.isEmpty())
    folder = temp.path();
  const vq_sptr<zi_asset> movie = VQAssetFromURL(QUrl::fromLocalFile(cvfix::writeColourMovie(folder, "320x180")));
  const vq_sptr<zi_asset> tone = VQAssetFromURL(QUrl::fromLocalFile(writeTone(folder)));
  // Leaves doc and tab null, so a test has to check tab before it calls segmentOf or controllerOf,
  // which dereference it.
  if (!movie || !tone)
    return;
  LibraryBuilder b;
  const QString film = b.add({}, "Film", "Project");
  const QString pilot = b.add(film, "Pilot", "Show");
  scene = b.add(pilot, "INT. STUDIO", "Scene");
  const QString colours = b.add(scene, "Colours", "Shot", "video", movie->_object());
  const QString sound = b.add(scene, "Tone", "Shot", "audio", tone->_object());
  b.setMeta(pilot, "timescale", VQEngineString("25"));
  auto rate = vq_dict_of({{zi_track::kTimescaleKey(), tmfix::num(25)}});
  const auto t1 = tmfix::track(
      {tmfix::segment(0, 3, 0, 3, {}, tmfix::clip(b.asset(colours)->_handle(), 0, 3, "Colours"))}, rate);
  // The tone starts half a second late, so timeline second 0.5 plays source second 0 and the clip
  // ends at 3.5.
  const auto t2 =
      tmfix::track({tmfix::segment(0.5, 3.5, 0, 3, {}, tmfix::clip(b.asset(sound)->_handle(), 0, 3, "Tone"))}, rate);
  b.setObject(scene, zi_group::create(vq_dict_of({{zi_group::kLevelKey(), zi_string::create("Scene")},
                                                  {zi_timeline::kTimescaleKey(), tmfix::num(25)},
                                                  {zi_timeline::kTracksKey(), vq_array_of({t1, t2})}})));
  doc = documentWithLibrary(b.build());
  tab = openSceneTab(*doc, scene, window);
  VQDocumentRegistry::registerWindow(&window, doc.get()); // the tab's window is this one
  // At 300 points a second the 1200-point view spans 4 s, so both clips fit: the tone ends at 3.5
  // × 300 = 1050.
  tab->setScaleX(300);
  QApplication::processEvents();
}

ClipViewProject::~ClipViewProject() = default;

// Tracks count from 0 here: 0 is the movie, 1 the tone. Both hold a single segment, hence the
// fixed index.
VQSegmentModelPtr ClipViewProject::segmentOf(size_t track) const {
  return tab->representedObject()->tracks()[track]->segments()[0];
}

VQSegmentViewController *ClipViewProject::controllerOf(size_t track) const {
  return tab->controllerForSegment(segmentOf(track));
}

bool ClipViewProject::keepsItsFiles() const { return !qEnvironmentVariableIsEmpty("VQ_SAVE_CLIP_VIEW_PROJECT"); }

bool ClipViewProject::save() const {
  const auto files = VQProjectPackage::entries(VQProjectPackage::kTypeName, *doc->story(), *doc->projectSettings(),
                                               QVariantMap{}, doc->timelineSettingsDict());
  VQPackageStore store;
  return files && store.write(folder + "/Studio.vqproj", *files);
}

// One tile with an image is enough; an empty list gives false.
bool ClipViewProject::delivered(const VQSegmentThumbnailList &tiles) {
  return std::any_of(tiles.begin(), tiles.end(), [](const VQSegmentThumbnailPtr &t) { return !t->image.isNull(); });
}

QString writeColourMovie(const QString &folder, const QString &size) {
  const QString path = folder + "/colours.mov";
  QStringList args;
  // lime is full green (0, 255, 0); ffmpeg's green has a level of 128 and would fall short of the
  // 150 that dominantPrimary asks for.
  for (const char *colour : {"red", "lime", "blue"})
    args << "-f" << "lavfi" << "-i" << QStringLiteral("color=c=%1:size=%2:rate=25:duration=1").arg(colour, size);
  // The three colours are inputs 0 to 2, so the tone is input 3 and is mapped as 3:a.
  args << "-f" << "lavfi" << "-i" << "sine=frequency=440:sample_rate=48000:duration=3"
       << "-filter_complex" << "[0:v][1:v][2:v]concat=n=3:v=1:a=0[v]" << "-map" << "[v]" << "-map" << "3:a"
       << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt" << "yuv420p" << "-c:a" << "aac" << path;
  return libfix::ffmpeg(args) ? path : QString();
}

char dominantPrimary(QRgb c) {
  const int r = qRed(c), g = qGreen(c), b = qBlue(c);
  // The gap between 90 and 150 absorbs the shifts of lossy coding, and mixed colours stay
  // undecided: (200, 60, 40) is 'r', (200, 120, 40) is '?'.
  if (r > 150 && g < 90 && b < 90)
    return 'r';
  if (g > 150 && r < 90 && b < 90)
    return 'g';
  if (b > 150 && r < 90 && g < 90)
    return 'b';
  return '?';
}

} // namespace cvfix
