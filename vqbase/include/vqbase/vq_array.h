// Immutable ordered lists of object references.
//
// Edits return new arrays and never touch their input; sub-ranges, and removing
// the first or last element, give views that share the source's storage.
// Allocation failures give null (not the empty array) unless an input comes back.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "vqbase/vq_object.h"

class VQ_EXPORT zi_array : public zi_object {
 public:
  static constexpr vq_v2lu kId{0x46552e4f6793408dull, 0x0555889aec9dada1ull};

  // The shared empty array.
  static vq_sptr<zi_array> create();
  // An array retaining objects[0..n) (null elements stay null); null objects or n = 0 -> empty.
  static vq_sptr<zi_array> create(zi_object* const* objects, unsigned long n);
  // The objects behind first, second and the further pointers in rest, up to a null pointer.
  // Null first -> null; null second -> the one-element array of *first.
  static vq_sptr<zi_array> create(const vq_sptr<zi_object>* first, const vq_sptr<zi_object>* second,
                                  va_list rest);
  // Variadic form of the above: create_list(&a, &b, &c, nullptr).
  static vq_sptr<zi_array> create_list(const vq_sptr<zi_object>* first, ...);
  // View of at most count elements of source from start; empty array when nothing is left.
  static vq_sptr<zi_array> create(const vq_sptr<zi_array>& source, unsigned long start, unsigned long count);

  // New array with object (null allowed) at index, appended when index >= count.
  static vq_sptr<zi_array> insert(const zi_array* array, zi_object* object, unsigned long index);
  // New array with b's elements at index of a; returns a or b itself when the other is null or empty.
  static vq_sptr<zi_array> insert_array(const zi_array* a, const zi_array* b, unsigned long index);
  // Index of the first element e with object->_compare(e) == 0 (null matches null); ~0 when absent.
  static uint64_t find(const zi_array* array, const zi_object* object);
  // Without element index: first/last removal gives a view, a middle one a copy;
  // an index past the end returns the array itself.
  static vq_sptr<zi_array> remove_at(const zi_array* array, unsigned long index);
  // remove_at(find(array, object)): the array itself when object is absent.
  static vq_sptr<zi_array> remove(const zi_array* array, const zi_object* object);
  // 0 for equal contents; different counts order by address (no meaning beyond inequality).
  static int32_t compare(const zi_array* a, const zi_array* b);

  // Element index retained; null past the end or for a null element.
  virtual vq_sptr<zi_object> _element(uint64_t index) const = 0;
  // The element pointers (borrowed; each a strong reference or null).
  virtual zi_object* const* _items() const = 0;
  virtual uint64_t _count() const = 0;

  int32_t _compare(const vq_sptr<zi_object>& other) const override;
  vq_sptr<zi_object> _query(vq_v2lu id) override;
};
