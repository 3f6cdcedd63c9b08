/*
 * Builds the info maps that ask for a frame a whole number of frames away from a given time, with
 * a context added on request.
 */
#include "timeline_editor/VQEditPointFrames.h"

#include "document/VQFrameRequests.h"

#include "vqbase/vq_dict.h"
#include "vqbase/vq_time.h"
#include "vqbase/vq_value.h"
#include "vqtimeline/vq_clip.h"

QVariantMap VQFrameInfoAtFrameOffset(const std::shared_ptr<VQObject> &pin, qint64 offset, double rate, double time) {
  // The shift is made in whole frames, so the timestamp lands on the frame grid: at rate 25, time
  // 2 and offset -1 give frame 49, or 1.96.
  const int64_t frame = vq_time_to_frames(time, rate);
  return {{VQInfoPin, VQVariantFromObject(pin)},
          {VQInfoTimescale, rate},
          {VQInfoTimestamp, vq_time_from_frames(frame + offset, rate)}};
}

QVariantMap VQFrameInfoAtFrameOffsetWithContext(const std::shared_ptr<VQObject> &pin, qint64 offset, double rate,
                                                double time, const std::shared_ptr<VQObject> &context) {
  QVariantMap info = VQFrameInfoAtFrameOffset(pin, offset, rate, time);
  info.insert(VQInfoContext, VQVariantFromObject(context));
  return info;
}

std::shared_ptr<VQObject> VQDisabledContext() {
  // The variable is 32 bits wide to match the type named next to its address.
  const int32_t one = 1;
  const vq_sptr<zi_object> value = zi_value::create(vq_type_int32, &one, 1);
  return VQObject::newWithObject(zi_dict::create(&zi_segment::kDisabledKey(), &value, nullptr));
}
