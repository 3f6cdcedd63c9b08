// A movie frame requested as the player does: path and time, and for playback
// a scheduler whose time agrees with the media time.
#pragma once
#include <string>

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pbo_loader.h"

namespace bench {

inline vq_sptr<zi_string> text(const std::string& s) { return zi_string::create(s.c_str()); }

inline vq_sptr<zi_pbo> open_frame(const std::string& path, double t, const vq_sptr<zi_object>& scheduler = {}) {
  vq_sptr<zi_dict> d = vq_dict_of({{MediaPathKey(), text(path)}, {MediaTimeKey(), vq_value_of<double>({t})}});
  if (scheduler)
    d = d->_merge(vq_dict_of({{MediaSchedulerKey(), scheduler}, {MediaSchedulerTimeKey(), vq_value_of<double>({t})}}));
  return vq_media_open(d);
}

}  // namespace bench
