#pragma once
// Shared by the clip view tests: a movie of one colour per second over a
// tone, a wait that keeps the event loop turning, and which primary colour
// a pixel shows.

#include "timeline_model/VQSegmentModel.h"
#include "clip_view/VQSegmentThumbnail.h"

#include <QRgb>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>
#include "event_waits.h"

class VQDocument;
class VQSegmentViewController;
class VQTimelineViewController;

namespace cvfix {
// Red, green and blue seconds over a 1/8-amplitude tone, H.264 and AAC; empty
// when the ffmpeg program failed.
QString writeColourMovie(const QString &folder, const QString &size);
// 'r', 'g' or 'b' for a clearly red, green or blue pixel, else '?'.
char dominantPrimary(QRgb colour);

// Film > Pilot (25 fps) > INT. STUDIO: the colour movie on track 1 from 0 s,
// a tone under it on track 2 from 0.5 s, in a real timeline tab 1200 points
// wide at 300 points a second. With VQ_SAVE_CLIP_VIEW_PROJECT set to a
// folder, the media are written there.
struct ClipViewProject {
  QTemporaryDir temp;
  QString folder;
  QString scene;
  std::shared_ptr<VQDocument> doc;
  VQTimelineViewController *tab = nullptr;
  QWidget window;

  ClipViewProject();
  ~ClipViewProject();
  VQSegmentModelPtr segmentOf(size_t track) const;
  VQSegmentViewController *controllerOf(size_t track) const;
  static bool delivered(const VQSegmentThumbnailList &tiles);
  // VQ_SAVE_CLIP_VIEW_PROJECT names a folder to keep the media and project in.
  bool keepsItsFiles() const;
  // Writes the project as Studio.vqproj beside the media.
  bool save() const;
};
} // namespace cvfix
