/*
 * Registers the document class with the engine and builds its instances from a state dictionary.
 * The constructor picks the library, settings and tag out of that state once, and the accessors
 * return those stored pointers.
 */
#include "document/zi_document.h"

#include "vqbase/vq_dict_builder.h"

namespace {
vq_sptr<zi_dict> documentDefaults() {
  return vq_dict_of({{zi_instance::kClassNameKey(), zi_document::kClassNameValue()}});
}

// Initialising this constant runs the registration at load time. The keys and the class record are
// function-local statics, built on first use, so this does not depend on the order in which
// globals are initialised.
[[maybe_unused]] const bool declared = [] {
  vq_document_class();
  return true;
}();
} // namespace

const vq_sptr<zi_string> &zi_document::kClassNameValue() {
  static const vq_sptr<zi_string> key = zi_string::create("zi_document");
  return key;
}
const vq_sptr<zi_string> &zi_document::kLibraryKey() {
  static const vq_sptr<zi_string> key = zi_string::create("library");
  return key;
}
const vq_sptr<zi_string> &zi_document::kSettingsKey() {
  static const vq_sptr<zi_string> key = zi_string::create("settings");
  return key;
}
const vq_sptr<zi_string> &zi_document::kTagKey() {
  static const vq_sptr<zi_string> key = zi_string::create("tag");
  return key;
}

zi_class *vq_document_class() {
  static zi_class *const record = vq_class_declare<zi_document>("zi_document", "zi_instance", documentDefaults());
  return record;
}

// The state member is declared first and so initialised first; the other three read from it and
// must stay after it.
zi_document::zi_document(const vq_sptr<zi_dict> &state)
    : state_(state ? state : documentDefaults()),
      library_(vq_query<zi_library>(state_->_value_for_key(kLibraryKey()))),
      settings_(vq_query<zi_dict>(state_->_value_for_key(kSettingsKey()))),
      tag_(vq_query<zi_tag>(state_->_value_for_key(kTagKey()))) {}

vq_sptr<zi_document> zi_document::create(const vq_sptr<zi_dict> &dict) {
  return vq_query<zi_document>(vq_document_class()->_create(dict));
}

vq_sptr<zi_object> zi_document::_query(vq_v2lu id) { return vq_query_as<zi_document, zi_instance>(this, id); }
