#pragma once
// The curve of one animation channel across a segment: its values sampled
// over the segment and normalised to the drawing height, one handle record
// per component of every keyframe, the value range with the range the pin
// declares, one label per component, and values in display units.

#include "vqbase/vq_graph.h"
#include "vqbase/vq_keyframe.h"
#include "vqbase/vq_library.h"
#include "vqtimeline/vq_clip.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// One component of one keyframe (or of a static value).
struct VQKeyframeHandle {
  int index = 0;      // running number over all components of earlier keyframes, plus the component
  int keyCount = 0;   // keyframes of the channel (1 for a static value)
  int vectorSize = 0; // components of this keyframe's value
  double x = 0;       // place along the segment, 0 at its begin and 1 at its end
  double y = 0;       // value normalised to the range
  double time = 0;    // timeline seconds, on the frame grid
  double value = 0;   // engine units
  double uiValue = 0; // display units
  int interpMode = 0; // 0 hold, 1 linear, 2 and above smooth
  QString notes;
};

// The range the pin declares, normalised; absent when it declares none.
struct VQCurveRange {
  double minValue = 0, maxValue = 0, minY = 0, maxY = 0;
};

struct VQCurveInfo {
  std::vector<double> points; // sample-major, component-minor, normalised
  int length = 0;
  int vectorSize = 0;
  bool isStatic = false;                     // a level line: the handles are squares
  std::vector<VQKeyframeHandle> handles;     // keyframes, or the static value records
  std::optional<VQCurveRange> rangeInfo;
  bool isArc = false;
  QStringList curveNames;
};

// What a curve is computed over.
struct VQCurveSource {
  vq_sptr<zi_pin> pin;
  vq_sptr<zi_segment> segment;
  vq_sptr<zi_library> library;
  double bgn = 0, end = 0;  // the segment on the timeline
  int curveLength = 0;      // samples: the clip's visible width in points
  bool isArc = false;
  double frameHeight = 1080; // project picture height in pixels
  std::function<double(double)> nearestTime; // snaps a timeline time to the frame grid
};

// Each word with its first letter upper case and the rest lower case.
QString VQCapitalised(const QString &text);
// Component c of a value: a single element whatever c is; element c of two
// to four; 0 otherwise.
double VQValueComponent(const vq_sptr<zi_value> &value, int c);
// The factor from engine units to the units shown for a pin of that name:
// half the frame height for positions, degrees for rotations, percent for
// framing fractions, 1 otherwise.
double VQUiFactor(const QString &pinName, double frameHeight);
// The value in the units shown to the user for a pin of that name.
double VQUiValue(double value, const QString &pinName, double frameHeight);
// One label per component.
QStringList VQCurveNames(const QString &pinName, int count);

class VQAnimationCurve {
public:
  // The curve, or none (with a line on standard error) when a part is missing.
  std::optional<VQCurveInfo> curveForPin(const VQCurveSource &source);
  double minValue() const { return minValue_; }
  double maxValue() const { return maxValue_; }
  double timeRange() const { return timeRange_; }
  const std::vector<VQKeyframeHandle> &keyFrames() const { return keyFrames_; }

private:
  std::optional<VQCurveRange> updateRange(const vq_sptr<zi_pin> &pin, double low, double high);
  std::vector<VQKeyframeHandle> keyframeHandles(const vq_sptr<zi_animpin> &pin, const VQCurveSource &source) const;
  double normalised(double v) const { return (v - minValue_) / (maxValue_ - minValue_); }

  double minValue_ = 0, maxValue_ = 0, timeRange_ = 0;
  std::vector<VQKeyframeHandle> keyFrames_;
};
