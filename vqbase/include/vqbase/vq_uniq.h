// Unique objects: objects fully determined by a descriptor dictionary. While one
// lives, every request with an equal descriptor (equal 16-byte BLAKE2b digest)
// returns it; factories are class records, so zi_class::create_instance of a
// descriptor whose "$class" names a unique class returns the shared object.
//
// Descriptor keys starting with '#' take no part in the match; a key starting
// with '-' makes the descriptor match only itself (the same dictionary object).
//
// Declaring a unique class from its source file (runs when the library loads):
//   class my_texture : public zu_uniq<my_texture> {
//    public:
//     static constexpr vq_v2lu kId{...};
//     explicit my_texture(const vq_sptr<zi_dict>& descriptor);
//   };
//   static zi_factory* const factory = vq_uniq_declare<my_texture>("my_texture");
#pragma once
#include <cstdint>

#include "vqbase/vq_class.h"

// Base of unique objects: keeps its descriptor; leaves the table when destroyed.
// Answers its own identifier and zi_object's (not zi_instance's).
class VQ_EXPORT zi_uniq : public zi_instance {
 public:
  static constexpr vq_v2lu kId{0x1c77bf34dbbc3109ull, 0x82b8f2562a6491a9ull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_uniq"

  explicit zi_uniq(const vq_sptr<zi_dict>& descriptor) : descriptor_(descriptor) {}
  ~zi_uniq() override;

  // The object itself: a unique object is never duplicated.
  vq_sptr<zi_object> _copy() override;
  // The descriptor.
  vq_sptr<zi_dict> _state() const override;
  vq_sptr<zi_object> _query(vq_v2lu id) override;

 private:
  vq_sptr<zi_dict> descriptor_;
};

// Base template of unique class T (T::kId answered, then zi_uniq's).
template <class T>
class zu_uniq : public zi_uniq {
 public:
  explicit zu_uniq(const vq_sptr<zi_dict>& descriptor) : zi_uniq(descriptor) {}
  vq_sptr<zi_object> _query(vq_v2lu id) override {
    if (id == T::kId) return vq_sptr<zi_object>::borrow(this);
    return zi_uniq::_query(id);
  }
};

// A class record whose creation returns the live unique object for a descriptor.
// Answers its own identifier and zi_object's.
class VQ_EXPORT zi_factory : public zi_class {
 public:
  static constexpr vq_v2lu kId{0xdef8b1299142295full, 0x6cc1ed6ecc2f3e2aull};

  // The live object for descriptor, constructed by factory when there is none.
  // Null (with an error line) for no factory, a descriptor that cannot be
  // digested, or a failed construction.
  static vq_sptr<zi_object> uniq(const zi_factory* factory, const vq_sptr<zi_dict>& descriptor);

  // uniq(this, dict).
  vq_sptr<zi_object> _create(const vq_sptr<zi_dict>& dict) const override;
  // A new object for descriptor; called only by uniq.
  virtual vq_sptr<zi_object> _construct(const vq_sptr<zi_dict>& descriptor) const = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override;
};

// The factory of unique class T: T(const vq_sptr<zi_dict>& descriptor) builds it.
template <class T>
class zu_factory final : public zi_factory {
 public:
  explicit zu_factory(const vq_sptr<zi_dict>& info) : info_(info) {}
  vq_sptr<zi_dict> _info() const override { return info_; }
  vq_sptr<zi_object> _construct(const vq_sptr<zi_dict>& descriptor) const override {
    return vq_new<T>(descriptor);
  }

 private:
  vq_sptr<zi_dict> info_;
};

// Makes and declares the factory of T, with the info {"name": name, "base": "zi_uniq"};
// the factory lives for the whole process.
template <class T>
zi_factory* vq_uniq_declare(const char* name) {
  zi_factory* factory = vq_new<zu_factory<T>>(vq_class_info(name, "zi_uniq", {})).detach();
  zi_class::declare(factory);
  return factory;
}

// Removes object from the unique-object table (every unique object's destructor
// does this); an object that is not in the table is left alone.
VQ_EXPORT void vq_uniq_remove(zi_object* object);
// The 16-byte digest of object's descriptor, as stored in memory (byte i of the
// digest is byte i of the result); all zero when object is not in the table.
VQ_EXPORT vq_v2lu vq_uniq_digest(const zi_object* object);
