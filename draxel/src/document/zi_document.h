#pragma once
// The engine object a project's "library" file holds: the engine library,
// the project settings and the tag tree, archived and read back as one.
// Declared into the engine's class registry when the program loads, so the
// archive decoder re-creates it by its "$class".

#include "vqbase/vq_class.h"
#include "vqbase/vq_library.h"
#include "vqbase/vq_storynode.h"

class zi_document : public zi_instance {
public:
  static constexpr vq_v2lu kId{0x89b095e991ea1dc4ull, 0x7aef3e6625fea9f5ull};
  static const vq_sptr<zi_string> &kClassNameValue(); // "zi_document"
  static const vq_sptr<zi_string> &kLibraryKey();     // "library"
  static const vq_sptr<zi_string> &kSettingsKey();    // "settings"
  static const vq_sptr<zi_string> &kTagKey();         // "tag"

  // A document over dict merged onto the class defaults; entries of the
  // wrong kind read as null. Null only when memory runs out.
  static vq_sptr<zi_document> create(const vq_sptr<zi_dict> &dict);

  explicit zi_document(const vq_sptr<zi_dict> &state);

  vq_sptr<zi_dict> _state() const override { return state_; }
  virtual vq_sptr<zi_library> _library() const { return library_; }
  virtual vq_sptr<zi_dict> _settings() const { return settings_; }
  virtual vq_sptr<zi_tag> _tag() const { return tag_; }

  vq_sptr<zi_object> _query(vq_v2lu id) override;

private:
  vq_sptr<zi_dict> state_;
  vq_sptr<zi_library> library_;
  vq_sptr<zi_dict> settings_;
  vq_sptr<zi_tag> tag_;
};

// The class record, declared once; calling it keeps the declaration linked.
zi_class *vq_document_class();
