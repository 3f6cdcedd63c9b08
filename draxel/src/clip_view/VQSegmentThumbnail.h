#pragma once
// One tile of a clip's picture or waveform strip: a stretch of source time,
// its place along the strip and, once delivered, its image.

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>
#include <vector>

struct VQSegmentThumbnail {
  QImage image;     // null until delivered and after a purge
  QString uid;      // id of the outstanding request; empty when none
  bool requested = false;
  double time = 0;     // source time of the tile's first frame
  double duration = 0; // source seconds covered
  double origin = 0;   // left edge in strip points
  double width = 0;    // points
};

using VQSegmentThumbnailPtr = std::shared_ptr<VQSegmentThumbnail>;
using VQSegmentThumbnailList = QList<VQSegmentThumbnailPtr>;
Q_DECLARE_METATYPE(VQSegmentThumbnailPtr)

// Tiles at whole steps from `start` over at least `duration` seconds, each
// `width` = duration × scale points wide, origins from 0. A tile never
// straddles one of the ascending `cuts` (the inner cuts of a grouped clip):
// it ends there and the next begins there.
VQSegmentThumbnailList VQThumbnailsForRange(double start, double duration, double step, double scale,
                                            const std::vector<double> &cuts = {});
// Fresh tiles with the same times and places, no image and no request.
VQSegmentThumbnailList VQCopyThumbnails(const VQSegmentThumbnailList &tiles);
// Origins as the running sum of widths.
void VQRenumberThumbnails(VQSegmentThumbnailList &tiles);
// Index of the first tile whose span [origin, origin + width] holds x; -1 for none.
int VQFirstThumbnailAt(const VQSegmentThumbnailList &tiles, double x);
