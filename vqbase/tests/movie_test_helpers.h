// Reading media the way the engine's callers do, for the movie and still tests.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pbo_loader.h"

namespace movie_test {

inline vq_sptr<zi_string> text(const std::string& s) { return zi_string::create(s.c_str()); }

struct request {
  double time = 0;
  uint32_t precise = 0;
  uint32_t single_picture = 0;
  vq_sptr<zi_object> scheduler{};  // with scheduler_time = time unless given
  double scheduler_time = NAN;
};

// The decoder behind a media buffer, so that tests can keep it open between frames.
inline vq_sptr<zi_object> decoder_of(const vq_sptr<zi_pbo>& pbo) {
  return pbo ? pbo->_state()->_value_for_key(text("decoder")) : vq_sptr<zi_object>();
}

inline vq_sptr<zi_pbo> open_frame(const std::string& path, const request& r = {}) {
  vq_sptr<zi_dict> d = vq_dict_of({{MediaPathKey(), text(path)},
                                   {MediaTimeKey(), vq_value_of<double>({r.time})},
                                   {MediaVideoPreciseKey(), vq_value_of<uint32_t>({r.precise})}});
  if (r.single_picture) d = d->_merge(vq_dict_of({{MediaVideoSinglePictureKey(), vq_value_of<uint32_t>({1})}}));
  if (r.scheduler)
    d = d->_merge(vq_dict_of(
        {{MediaSchedulerKey(), r.scheduler},
         {MediaSchedulerTimeKey(), vq_value_of<double>({std::isnan(r.scheduler_time) ? r.time : r.scheduler_time})}}));
  return vq_media_open(d);
}

inline vq_sptr<zi_dict> info_of(const std::string& path, uint32_t precise = 0) {
  request r;
  r.precise = precise;
  const vq_sptr<zi_pbo> pbo = open_frame(path, r);
  return pbo ? pbo->_info() : vq_sptr<zi_dict>();
}

inline std::string string_of(const vq_sptr<zi_dict>& info, const vq_sptr<zi_string>& key) {
  const vq_sptr<zi_string> s = info ? info->value_as<zi_string>(key) : vq_sptr<zi_string>();
  return s ? s->_characters() : "(null)";
}

inline double number_of(const vq_sptr<zi_dict>& info, const vq_sptr<zi_string>& key, unsigned long i = 0) {
  const vq_sptr<zi_value> v = info ? info->value_as<zi_value>(key) : vq_sptr<zi_value>();
  return v && v->_count() > i ? v->element_as<double>(i) : NAN;
}

inline uint64_t format_of(const vq_sptr<zi_dict>& info) {
  const vq_sptr<zi_value> v = info ? info->value_as<zi_value>(MediaVideoBufferFormatKey()) : vq_sptr<zi_value>();
  return v && v->_count() ? v->element_as<uint64_t>(0) : 0;
}

inline std::vector<std::string> warnings_of(const vq_sptr<zi_dict>& info) {
  std::vector<std::string> out;
  const vq_sptr<zi_array> a = info ? info->value_as<zi_array>(MediaWarningsKey()) : vq_sptr<zi_array>();
  for (uint64_t i = 0; a && i < a->_count(); ++i) out.push_back(vq_query<zi_string>(a->_element(i))->_characters());
  return out;
}

// Mean absolute difference per component between a buffer and packed rows of
// the same pixel size (width x bytes per pixel each), read as 8-bit or
// big-endian 16-bit components.
inline double mean_difference(const vq_pixbuf& b, const uint8_t* packed, bool sixteen) {
  const uint64_t bpp = sixteen ? 8 : 4;
  double total = 0;
  for (uint32_t y = 0; y < b.height; ++y)
    for (uint64_t i = 0; i < b.width * bpp; i += sixteen ? 2 : 1) {
      const uint8_t* p = b.data + y * b.row_bytes + i;
      const uint8_t* q = packed + y * b.width * bpp + i;
      total += sixteen ? std::fabs(double(p[0] << 8 | p[1]) - double(q[0] << 8 | q[1])) : std::fabs(double(*p) - *q);
    }
  return total / (double(b.width) * b.height * 4);
}

}  // namespace movie_test
