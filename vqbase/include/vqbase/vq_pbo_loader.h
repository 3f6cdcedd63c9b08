// Opening media: the loader and decoder protocols every media reader implements,
// the registry from media type and file extension to loader class, and the media
// buffer that joins a decoder with one frame and decodes it when first asked.
//
// A request is a dictionary of media keys: MediaPathKey (required), MediaTypesKey
// (one media type string; absent means MediaTypeVideo) and whatever the reader
// reads (MediaTimeKey, MediaVideoPreciseKey, audio format keys...). Every object
// on the way is unique per descriptor, so equal requests share one decoded frame.
#pragma once
#include "vqbase/vq_array.h"
#include "vqbase/vq_pbo.h"

class zi_pbo_decoder;

// Where a path leads: the registry's loader class for its extension and media
// type, fixed when the object is made. Descriptor {MediaPathKey, MediaTypesKey?}.
class VQ_EXPORT zi_pbo_path_info : public zi_uniq {
 public:
  static constexpr vq_v2lu kId{0x1be6fe5b4537041aull, 0xe4021aad869d49b2ull};

  explicit zi_pbo_path_info(const vq_sptr<zi_dict>& descriptor);
  // The path (borrowed; null when the descriptor has none).
  const vq_sptr<zi_string>& path() const { return path_; }
  // The loader class name (borrowed); null when nothing is registered.
  const vq_sptr<zi_string>& loader_class() const { return loader_class_; }

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_pbo_path_info, zi_uniq>(this, id); }

 private:
  vq_sptr<zi_string> path_;
  vq_sptr<zi_string> loader_class_;
};

// One per media file; made by class name from {"$class", "path_info": the path information}.
class VQ_EXPORT zi_pbo_loader : public zi_uniq {
 public:
  static constexpr vq_v2lu kId{0x5a8daa4d5fe68318ull, 0xb6acdbf6273e0eb3ull};

  // Key of the path information in a loader's descriptor, and the key under
  // which loaders pass themselves to their decoders.
  static const vq_sptr<zi_string>& kPathInfoKey();  // "path_info"
  static const vq_sptr<zi_string>& kLoaderKey();    // "loader"

  // Adds extension -> class_name for media_type to the registry (a later
  // registration of an extension replaces the earlier class). out, when given,
  // receives the entries added, or null when there were none.
  static void register_class(vq_sptr<zi_dict>* out, const vq_sptr<zi_string>& media_type,
                             const vq_sptr<zi_string>& class_name, const vq_sptr<zi_array>& extensions);

  explicit zi_pbo_loader(const vq_sptr<zi_dict>& descriptor) : zi_uniq(descriptor) {}

  // The decoder for the options this loader reads from request (retained); must
  // not wait for the opening. Null only when no object can be made.
  virtual vq_sptr<zi_pbo_decoder> _decoder(const vq_sptr<zi_dict>& request) = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_pbo_loader, zi_uniq>(this, id); }
};

// One opened stream of a media file with fixed options; opens asynchronously and
// reports failures inside its information (MediaErrorKey, MediaWarningsKey).
class VQ_EXPORT zi_pbo_decoder : public zi_uniq {
 public:
  static constexpr vq_v2lu kId{0x34ac6b4be9c8ef51ull, 0xc418ba294fa346f3ull};

  explicit zi_pbo_decoder(const vq_sptr<zi_dict>& descriptor) : zi_uniq(descriptor) {}

  // The open event (retained); null once open.
  virtual vq_sptr<zi_event> _event() = 0;
  // The media description (retained); waits for the opening.
  virtual vq_sptr<zi_dict> _info() = 0;
  // The buffer of the frame frame_dict names (retained), not yet decoded; null
  // when no frame can be made.
  virtual vq_sptr<zi_pbo> _frame(const vq_sptr<zi_dict>& frame_dict) = 0;
  // What identifies the frame request asks for (retained), equal for requests of
  // the same frame; null for media with a single frame. May wait for the opening.
  virtual vq_sptr<zi_dict> _frame_dict(const vq_sptr<zi_dict>& request) = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_pbo_decoder, zi_uniq>(this, id); }
};

// The buffer of the frame request asks for (retained), or null for no path, an
// extension nothing is registered for, or an extension of 16 bytes or more.
// Returns at once: nothing is decoded until the buffer's _event or _buffer.
VQ_EXPORT vq_sptr<zi_pbo> vq_media_open(const vq_sptr<zi_dict>& request);
// vq_media_open of {MediaPathKey: path, MediaTimeKey: time}.
VQ_EXPORT vq_sptr<zi_pbo> vq_pbo_load_frame(const vq_sptr<zi_string>& path, double time);
