// Edit-list importer: reads a CMX-style text edit decision list (".edl") or a
// Final Cut interchange file (".xml", ".xmeml") and offers it as engine values
// (information, tracks of clip dictionaries, media names, one asset per media
// name) and as a timeline. A plain counted object: not registered, not archived,
// one thread at a time; _init fills it and may be called again.
#pragma once
#include "vqbase/vq_array.h"
#include "vqbase/vq_dict.h"
#include "vqbase/vq_string.h"
#include "vqtimeline/vq_timeline.h"

class zi_medl;

class VQ_EXPORT zi_edl : public zi_object {
 public:
  explicit zi_edl(const vq_sptr<zi_string>& path);
  // options: "edl.info.extension" (string), "edl.info.framerate", "edl.info.dropframe" (values).
  zi_edl(const vq_sptr<zi_string>& path, const vq_sptr<zi_dict>& options);
  ~zi_edl() override;

  void _init();
  vq_sptr<zi_dict> _info() const;
  // The track's clip dictionaries; null past the last track or before _init.
  vq_sptr<zi_array> _video(unsigned long index) const;
  vq_sptr<zi_array> _audio(unsigned long index) const;
  vq_sptr<zi_timeline> _timeline() const;
  void _dump() const;

  // Read results, for clients that want them directly.
  const vq_sptr<zi_string>& title() const { return title_; }
  const vq_sptr<zi_array>& media() const { return media_; }
  const vq_sptr<zi_dict>& assets() const { return assets_; }

 private:
  vq_sptr<zi_string> title_;
  vq_sptr<zi_string> path_;
  vq_sptr<zi_string> extension_;
  double frame_rate_ = 24.0;
  int32_t drop_frame_ = 0;
  // The tracks as read; their clip dictionaries are made when asked for.
  vq_sptr<zi_medl> list_;
  vq_sptr<zi_array> media_;
  vq_sptr<zi_dict> assets_;
};
