/*
 * Reads engine objects into plain values, wraps numbers and key strings for the engine, and
 * converts between times and whole frames. The readers query the object's type first, so a missing
 * or differently typed entry gives 0, a null string or false. Frame conversions in both directions
 * pass the rate through the same check, so they agree on the grid even for an unusable rate.
 */
#include "timeline_model/VQEngineReading.h"

#include "vqbase/vq_time.h"

#include <cmath>
#include <mutex>
#include <string>
#include <unordered_map>

double VQGridRate(double rate) { return std::isfinite(rate) && rate > 0 ? rate : VQDefaultFrameRate; }

int64_t VQFramesOfTime(double t, double rate) { return vq_time_to_frames(t, VQGridRate(rate)); }

double VQTimeOfFrames(int64_t frames, double rate) { return vq_time_from_frames(frames, VQGridRate(rate)); }

// At 24 frames per second, 1.03 s is 24.72 frames, which snaps to frame 25, about 1.0417 s.
double VQSnappedTime(double t, double rate) { return VQTimeOfFrames(VQFramesOfTime(t, rate), rate); }

double VQDoubleOf(const vq_sptr<zi_object> &object) {
  vq_sptr<zi_value> value = vq_query<zi_value>(object);
  return value ? value->element_as<double>(0) : 0.0;
}

int32_t VQIntOf(const vq_sptr<zi_object> &object) {
  vq_sptr<zi_value> value = vq_query<zi_value>(object);
  return value ? value->element_as<int>(0) : 0;
}

double VQDoubleForKey(const vq_sptr<zi_dict> &dict, const vq_sptr<zi_string> &key) {
  return dict ? VQDoubleOf(dict->_value_for_key(key)) : 0.0;
}

int32_t VQIntForKey(const vq_sptr<zi_dict> &dict, const vq_sptr<zi_string> &key) {
  return dict ? VQIntOf(dict->_value_for_key(key)) : 0;
}

QString VQStringOf(const vq_sptr<zi_object> &object) {
  vq_sptr<zi_string> string = vq_query<zi_string>(object);
  if (!string)
    return {};
  return QString::fromUtf8(string->_characters(), qsizetype(string->_length()));
}

// The text is also stored by VQKey for the life of the process, so this suits a small set of fixed
// words, not changing text.
bool VQEntryIsString(const vq_sptr<zi_dict> &dict, const vq_sptr<zi_string> &key, const char *text) {
  if (!dict)
    return false;
  vq_sptr<zi_string> value = dict->value_as<zi_string>(key);
  return value && zi_string::compare(value.get(), VQKey(text).get()) == 0;
}

vq_sptr<zi_value> VQDoubleValue(double v) { return zi_value::create(vq_type_float64, &v, 1); }

vq_sptr<zi_value> VQIntValue(int32_t v) { return zi_value::create(vq_type_int32, &v, 1); }

const vq_sptr<zi_string> &VQKey(const char *text) {
  // Keys live for the process: models on worker threads may still use them at exit.
  static std::mutex lock;
  static auto *keys = new std::unordered_map<std::string, vq_sptr<zi_string>>;
  std::lock_guard<std::mutex> guard(lock);
  auto it = keys->find(text);
  if (it == keys->end())
    it = keys->emplace(text, zi_string::create(text)).first;
  // The reference outlives the lock: no entry is ever erased, and an unordered_map keeps its
  // elements in place when it grows.
  return it->second;
}
