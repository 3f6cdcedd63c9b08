#pragma once
// Engine values and observer recorders for the timeline model tests.

#include "kit/VQObservable.h"
#include "library/VQObject.h"

#include "vqbase/vq_library.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_track.h"

#include <QStringList>

#include <initializer_list>
#include <memory>
#include <vector>

namespace tmfix {

vq_sptr<zi_value> num(double v);
vq_sptr<zi_value> i32(int v);
vq_sptr<zi_string> str(const char *text);
std::shared_ptr<VQObject> wrap(const vq_sptr<zi_object> &object);

vq_sptr<zi_clip> clip(const vq_sptr<zi_handle> &handle, double bgn, double end, const char *title = nullptr);
// A segment of a new clip over a new handle unless one is given; flags merged in.
vq_sptr<zi_segment> segment(double bgn, double end, double in, double out, const vq_sptr<zi_dict> &extra = {},
                            const vq_sptr<zi_clip> &clip = {});
vq_sptr<zi_track> track(const std::vector<vq_sptr<zi_segment>> &segments, const vq_sptr<zi_dict> &extra = {});
vq_sptr<zi_library> library(const std::vector<vq_sptr<zi_asset>> &assets);

// "key+" / "key-" (prior / after) for every announcement of the keys.
class Recorder {
public:
  Recorder(VQObservable &model, const QStringList &keys);
  QStringList calls;
  int count(const QString &entry) const { return int(calls.count(entry)); }
  void clear() { calls.clear(); }

private:
  std::vector<VQObservationToken> tokens_;
};

} // namespace tmfix
