// Assets, their handles and unique ids.
//
// A handle is a unique id plus a version text; both are interned, so handles
// compare by identity. An asset is an immutable (handle, meta, object) triple.
#pragma once
#include "vqbase/vq_class.h"
#include "vqbase/vq_dict.h"

// One unique id; at most one lives per unique-id text.
class VQ_EXPORT zi_handle_uid : public zi_instance {
 public:
  static constexpr vq_v2lu kId{0xc4c48c333946167eull, 0x35b286501a46f009ull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_handle_uid"
  static const vq_sptr<zi_string>& kUIDKey();          // "uid"
  static const vq_sptr<zi_string>& kNameKey();         // "name"

  // The live unique id for dict's "uid" text, or a new one (a fresh text when
  // "uid" is missing); the state is {"$class", dict's entries, "uid"}.
  static vq_sptr<zi_handle_uid> create(const vq_sptr<zi_dict>& dict);

  // The unique-id text, retained.
  virtual vq_sptr<zi_string> _uid() const = 0;
  vq_sptr<zi_object> _query(vq_v2lu id) override;
};

// Identity of one version of an asset.
class VQ_EXPORT zi_handle : public zi_instance {
 public:
  static constexpr vq_v2lu kId{0x72f80dce329ed131ull, 0x8c6213b2ddc64b88ull};
  static const vq_sptr<zi_string>& kClassNameValue();      // "zi_handle"
  static const vq_sptr<zi_string>& kUIDObjKey();           // "uid_obj"
  static const vq_sptr<zi_string>& kVersionKey();          // "version"
  static const vq_sptr<zi_string>& kVersionDefaultValue(); // "$default"

  // A handle with a fresh unique id and version "$default".
  static vq_sptr<zi_handle> create();
  // The same; the fresh unique id's state also holds "name" = name (a label only).
  static vq_sptr<zi_handle> create(const vq_sptr<zi_string>& name);
  // The handle with handle's unique id and the given version (the live one when it exists).
  static vq_sptr<zi_handle> create(const vq_sptr<zi_handle>& handle, const vq_sptr<zi_string>& version);
  // The live handle for a unique-id text and version, or null; never creates.
  static vq_sptr<zi_handle> find(const vq_sptr<zi_string>& uid, const vq_sptr<zi_string>& version);
  // Handle order: by unique-id object identity (null first), then by version text.
  static int compare(const zi_handle* a, const zi_handle* b);

  // The unique-id text of its uid object, null without one.
  virtual vq_sptr<zi_string> _uid() const = 0;
  virtual vq_sptr<zi_string> _version() const = 0;
  // The uid object, retained (null without one).
  virtual vq_sptr<zi_handle_uid> _uid_obj() const = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override;

  // Borrowed fields for hot comparisons (sorting and searching libraries).
  const zi_string* uid_text() const { return uid_text_; }
  const zi_string* version_text() const { return version_text_; }

 protected:
  const zi_string* uid_text_ = nullptr;
  const zi_string* version_text_ = nullptr;
};

// One item of a project: a handle, a metadata dictionary and the engine object that makes its content.
class VQ_EXPORT zi_asset : public zi_instance {
 public:
  static constexpr vq_v2lu kId{0xa184eb8bbe16d7b7ull, 0xad96d2ce5a9c199full};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_asset"
  static const vq_sptr<zi_string>& kHandleKey();       // "handle"
  static const vq_sptr<zi_string>& kMetaKey();         // "meta"
  static const vq_sptr<zi_string>& kObjectKey();       // "object"

  // A new asset over {"$class": "zi_asset", "handle", "meta", "object"}; never interned.
  static vq_sptr<zi_asset> create(const vq_sptr<zi_handle>& handle, const vq_sptr<zi_dict>& meta,
                                  const vq_sptr<zi_instance>& object);

  virtual vq_sptr<zi_handle> _handle() const = 0;
  virtual vq_sptr<zi_dict> _meta() const = 0;
  virtual vq_sptr<zi_instance> _object() const = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override;

  // Borrowed fields, live as long as the asset.
  zi_handle* handle() const { return handle_; }
  zi_dict* meta() const { return meta_; }
  zi_instance* object() const { return object_; }

 protected:
  zi_handle* handle_ = nullptr;
  zi_dict* meta_ = nullptr;
  zi_instance* object_ = nullptr;
};

// Resolves asset handles during evaluation; the asset library is the catalog.
class VQ_EXPORT zi_catalog : public zi_instance {
 public:
  // The asset stored under exactly this handle (same unique id and version), or null.
  virtual vq_sptr<zi_asset> _asset(const vq_sptr<zi_handle>& handle) const = 0;
};

// Source of the 128 random bits of new unique ids (getrandom by default); tests
// inject a repeating source to see collisions regenerated. Null restores the default.
using vq_random_source = void (*)(uint8_t bytes[16]);
VQ_EXPORT void vq_handle_set_random_source(vq_random_source source);
// 16 bytes from that source; other unique ids (clip and track uids) draw here too.
VQ_EXPORT void vq_random_bytes(uint8_t bytes[16]);
