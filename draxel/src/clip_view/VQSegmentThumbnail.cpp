/*
 * Cuts a stretch of source time into ordered, touching tiles and finds tiles by their place along
 * the strip. Time fixes a tile's width through the scale, and origins are running sums of the
 * widths, so they must be renumbered whenever tiles are added or removed in front.
 */
#include "clip_view/VQSegmentThumbnail.h"

#include <algorithm>
#include <cmath>

VQSegmentThumbnailList VQThumbnailsForRange(double start, double duration, double step, double scale,
                                            const std::vector<double> &cuts) {
  VQSegmentThumbnailList tiles;
  // Written as negations so that NaN is refused along with zero and negative values.
  if (!(step > 0) || !(duration > 0) || !std::isfinite(start) || !std::isfinite(duration))
    return tiles;
  // Start 0, duration 5, step 2 and scale 10 give cells at 0, 2 and 4 up to 6, each 20 wide. A cut
  // at 3 splits the middle cell into two tiles of 10, with origins 20 and 30.
  const double n = std::ceil(duration / step);
  const double end = start + n * step;
  double origin = 0;
  auto cut = std::upper_bound(cuts.begin(), cuts.end(), start);
  const auto add = [&](double t, double d) {
    auto tile = std::make_shared<VQSegmentThumbnail>();
    tile->time = t;
    tile->duration = d;
    tile->width = d * scale;
    tile->origin = origin;
    origin += tile->width;
    tiles << tile;
  };
  for (int64_t k = 0; k < int64_t(n); ++k) {
    double t = start + double(k) * step;
    const double cellEnd = std::min(end, t + step);
    if (!(cellEnd > t))
      continue;
    // The grid stays where it is; a cut inside a cell splits it.
    for (; cut != cuts.end() && *cut < cellEnd; ++cut)
      if (*cut > t) {
        add(t, *cut - t);
        t = *cut;
      }
    add(t, cellEnd - t);
  }
  return tiles;
}

VQSegmentThumbnailList VQCopyThumbnails(const VQSegmentThumbnailList &tiles) {
  VQSegmentThumbnailList out;
  out.reserve(tiles.size());
  for (const VQSegmentThumbnailPtr &tile : tiles) {
    auto copy = std::make_shared<VQSegmentThumbnail>();
    copy->time = tile->time;
    copy->duration = tile->duration;
    copy->origin = tile->origin;
    copy->width = tile->width;
    out << copy;
  }
  return out;
}

void VQRenumberThumbnails(VQSegmentThumbnailList &tiles) {
  double origin = 0;
  for (const VQSegmentThumbnailPtr &tile : tiles) {
    tile->origin = origin;
    origin += tile->width;
  }
}

// On a shared border the left tile wins: with tiles of 20, x = 20 gives index 0.
int VQFirstThumbnailAt(const VQSegmentThumbnailList &tiles, double x) {
  // Tiles are ordered and contiguous: the first whose end reaches x.
  const auto it = std::lower_bound(tiles.begin(), tiles.end(), x, [](const VQSegmentThumbnailPtr &tile, double v) {
    return tile->origin + tile->width < v;
  });
  if (it == tiles.end() || (*it)->origin > x)
    return -1;
  return int(it - tiles.begin());
}
