// Editing copies of a clip's editable fields, and the working record through
// which every track edit rebuilds a segment. Plain counted objects: not
// registered, not archived, one thread at a time.
#pragma once
#include "vqtimeline/vq_clip.h"

class VQ_EXPORT zi_mclip final : public zi_object {
 public:
  static constexpr vq_v2lu kId{0x6ccc282fc6241fa1ull, 0x7ccf376765d6918cull};

  static vq_sptr<zi_mclip> create(const vq_sptr<zi_handle>& handle, const vq_sptr<zi_graph>& graph,
                                  const vq_sptr<zi_string>& mediatype);
  static vq_sptr<zi_mclip> create(const vq_sptr<zi_handle>& handle);
  // The clip defaults merged under dict.
  static vq_sptr<zi_mclip> create(const vq_sptr<zi_dict>& dict);
  // From the clip's dictionary; a null clip gives empty fields and media type 1.
  static vq_sptr<zi_mclip> create(const vq_sptr<zi_clip>& clip);

  // A new clip of _dict() (same uid when the dictionary has one; another object).
  virtual vq_sptr<zi_clip> _clip() const;
  // {"graph", "handle", "mediatype", "title"} over the dictionary it was made from.
  virtual vq_sptr<zi_dict> _dict() const;
  virtual void _set_graph(const vq_sptr<zi_graph>& graph) { graph_ = graph; }
  virtual void _set_handle(const vq_sptr<zi_handle>& handle) { handle_ = handle; }
  virtual void _set_title(const vq_sptr<zi_string>& title) { title_ = title; }
  virtual vq_sptr<zi_string> _mediatype() const { return vq_media_type_name(mediatype_); }

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_mclip, zi_object>(this, id); }

  zi_mclip(const vq_sptr<zi_dict>& dict, const vq_sptr<zi_handle>& handle, const vq_sptr<zi_graph>& graph,
           const vq_sptr<zi_string>& title, uint32_t mediatype)
      : dict_(dict), handle_(handle), graph_(graph), title_(title), mediatype_(mediatype) {}

 private:
  vq_sptr<zi_dict> dict_;
  vq_sptr<zi_handle> handle_;
  vq_sptr<zi_graph> graph_;
  vq_sptr<zi_string> title_;
  uint32_t mediatype_;
};

// One segment being rebuilt. Entries other than the five times and the clip
// ("disabled", "locked", "muted", "$tmpdata", ...) travel with the record.
class VQ_EXPORT zi_msegment final : public zi_object {
 public:
  static constexpr vq_v2lu kId{0x52daf3464567734bull, 0x4eb992df80d81c36ull};

  // A record of segment (null reads as an empty segment).
  static vq_sptr<zi_msegment> create(const vq_sptr<zi_segment>& segment);

  // The segment's other entries with {"clip", "begin", "end", "src_in", "src_out"} over them.
  virtual vq_sptr<zi_dict> _dict() const;
  // A segment of _dict() (the class defaults under it).
  virtual vq_sptr<zi_segment> _segment() const;

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_msegment, zi_object>(this, id); }

  explicit zi_msegment(const vq_sptr<zi_dict>& source);
  zi_msegment(const vq_sptr<zi_clip>& c, double b, double e, double si, double so, const vq_sptr<zi_object>& tmp)
      : clip(c), begin(b), end(e), src_in(si), src_out(so), tmpdata(tmp) {}

  vq_sptr<zi_clip> clip;
  double begin = 0, end = 0, src_in = 0, src_out = 0;
  vq_sptr<zi_object> tmpdata;

 private:
  vq_sptr<zi_dict> source_;
  // The clip and data the record started with (only compared, never followed).
  const zi_object* source_clip_ = nullptr;
  const zi_object* source_tmpdata_ = nullptr;
};
