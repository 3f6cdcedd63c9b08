// Dictionary readers, the live uid set and context moves shared by the value classes.
#include "vq_timeline_internal.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_set>

#include "vqbase/vq_asset.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_host.h"
#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_clip.h"

namespace vq_timeline {

// Small helpers that the value classes share: checks on times and rates, dictionary reads that
// fall back to zero, a process-wide set of uids in use, and moving a context to another time. The
// uid set is shared state behind one mutex; with_live_uid adds to it and release_uid removes, so
// an owner should pair the two. The time check stops at the first NaN or infinity, reports it
// under the edit's name and returns false, so callers must test it before changing anything.
bool edit_times_finite(const char* edit, std::initializer_list<double> times) {
  for (double t : times)
    if (!std::isfinite(t)) {
      vq_error("%s: a time that is not finite (%g) changes nothing\n", edit, t);
      return false;
    }
  return true;
}

// Reads the first element. A missing dictionary or entry gives 0.0, which callers cannot tell from
// a stored zero.
double double_of(const zi_dict* dict, const vq_sptr<zi_string>& key) {
  vq_sptr<zi_value> value = dict ? dict->value_as<zi_value>(key) : nullptr;
  return value ? value->element_as<double>(0) : 0.0;
}

int32_t int_of(const zi_dict* dict, const vq_sptr<zi_string>& key) {
  vq_sptr<zi_value> value = dict ? dict->value_as<zi_value>(key) : nullptr;
  return value ? value->element_as<int>(0) : 0;
}

// The finite test is needed for positive infinity, which would pass the comparison; NaN, zero and
// negatives fail as well.
bool usable_rate(double rate) { return std::isfinite(rate) && rate > 0; }

// Turns unusable rates into 0.0, so callers have one value to test: 24 stays 24, while -24 and NaN
// give 0.0.
double rate_of(const zi_dict* dict) {
  double rate = double_of(dict, zi_sample::kTimescaleKey());
  return usable_rate(rate) ? rate : 0.0;
}

namespace {

// One-at-a-time hash of the bytes (as signed chars), seeded with the length.
struct uid_hash {
  size_t operator()(const std::string& s) const {
    uint32_t h = static_cast<uint32_t>(s.size());
    for (char c : s) {
      // The cast to signed char gives the same hash whether plain char is signed or not: byte 0xE9
      // counts as -23 and adds 0xFFFFFFE9, wrapping in 32 bits.
      h += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
      h += h << 10;
      h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
  }
};

struct uid_set {
  std::mutex mutex;
  std::unordered_set<std::string, uid_hash> live;
};

uid_set& live_uids() {
  static uid_set& set = *new uid_set;  // lives for the process
  return set;
}

// The string must not be null. Its length is passed along, so the copy does not stop at a zero
// byte.
std::string text_of(const vq_sptr<zi_string>& s) { return std::string(s->_characters(), s->_length()); }

// 128 random bits as four little-endian words; caller holds the set's mutex.
std::string fresh_uid(const uid_set& set) {
  // Draws again if the text is already in use.
  for (;;) {
    uint8_t bytes[16];
    vq_random_bytes(bytes);
    uint32_t w[4];
    // The top byte is widened before its shift, since a value of 0x80 or more would not fit a
    // signed int. Bytes 01 02 03 04 print as 04030201.
    for (int i = 0; i < 4; ++i)
      w[i] = bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 | uint32_t(bytes[4 * i + 3]) << 24;
    // Four groups of eight digits, three spaces and the terminator take 36 characters.
    char text[40];
    std::snprintf(text, sizeof text, "%08x %08x %08x %08x", w[0], w[1], w[2], w[3]);
    if (!set.live.count(text)) return text;
  }
}

}  // namespace

vq_sptr<zi_dict> with_live_uid(const vq_sptr<zi_dict>& dict, vq_sptr<zi_string>* uid) {
  vq_sptr<zi_string> found = dict ? dict->value_as<zi_string>(zi_clip::kUIDKey()) : nullptr;
  vq_sptr<zi_dict> result = dict;
  uid_set& set = live_uids();
  // Held from the draw to the insert, so two threads cannot both take the same fresh uid.
  std::lock_guard<std::mutex> lock(set.mutex);
  // A dictionary that already has a uid is returned as it came, and its uid is entered in the set.
  if (!found) {
    std::string text = fresh_uid(set);
    found = zi_string::create(text.c_str());
    vq_sptr<zi_dict> addition = vq_dict_of({{zi_clip::kUIDKey(), found}});
    result = dict ? dict->_merge(addition) : addition;
  }
  if (found) set.live.insert(text_of(found));
  *uid = found;
  return result;
}

// Null does nothing, and neither does a uid that is not in the set.
void release_uid(const vq_sptr<zi_string>& uid) {
  if (!uid) return;
  uid_set& set = live_uids();
  std::lock_guard<std::mutex> lock(set.mutex);
  set.live.erase(text_of(uid));
}

// The dictionary's own entries are laid over the defaults; without defaults it is returned as is.
vq_sptr<zi_dict> merged(const vq_sptr<zi_dict>& defaults, const vq_sptr<zi_dict>& dict) {
  if (!defaults) return dict;
  return defaults->_merge(dict);
}

vq_sptr<zi_value> object_value(const vq_sptr<zi_object>& object) { return vq_object_value(object); }

// Moves the context's time and shifts the start of its media time range by the same amount. Going
// from 2 to 5 shifts by 3, so a range of {2, 1} becomes {5, 1}; the second number stays.
vq_sptr<zi_context> moved_to(const vq_sptr<zi_context>& context, double time) {
  if (!context) return {};
  const double shift = time - context->_time();
  vq_sptr<zi_context> moved = context->_with_time(vq_timestamp(time));
  vq_sptr<zi_dict> dict = moved ? moved->_dict() : nullptr;
  vq_sptr<zi_value> range = dict ? dict->value_as<zi_value>(MediaTimeRangeKey()) : nullptr;
  // With no range, no movement or a shift that is not finite, the time alone is changed.
  if (!range || shift == 0.0 || !std::isfinite(shift)) return moved;
  double r[2] = {0, 0};
  zi_value::copy_values(range.get(), vq_type_float64, 0, r, 2);
  // Merged into the moved context's dictionary, so its other entries are carried along.
  vq_sptr<zi_dict> shifted = dict->_merge(vq_dict_of({{MediaTimeRangeKey(), vq_value_of<double>({r[0] + shift, r[1]})}}));
  return moved->_with_dict(shifted);
}

}  // namespace vq_timeline
