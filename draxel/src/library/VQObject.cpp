/*
 * Implements the wrappers that carry engine references through shared pointers, variants and hash
 * keys. The reference is copied out under the wrapper's lock and used after the lock is released.
 * Equality asks the engine, while the hash uses the object's address.
 */
#include "library/VQObject.h"

#include <functional>

std::shared_ptr<VQObject> VQObject::newWithObject(const vq_sptr<zi_object> &object) {
  return std::make_shared<VQObject>(object);
}

vq_sptr<zi_object> VQObject::base() const {
  std::lock_guard<std::mutex> guard(lock_);
  return base_;
}

std::shared_ptr<VQObject> VQObject::copy() const { return newWithObject(base()); }

bool VQObject::isEqual(const std::shared_ptr<const VQObject> &other) const {
  if (!other) return false;
  // Each lock is released before the next is taken, so comparing a wrapper with itself cannot
  // deadlock.
  vq_sptr<zi_object> mine = base();
  vq_sptr<zi_object> theirs = other->base();
  // The engine comparison needs an object to be called on, so a null base is settled here.
  if (!mine) return !theirs;
  return mine->_compare(theirs) == 0;
}

bool VQObject::isEqual(const QVariant &other) const {
  return isEqual(VQObjectFromVariant(other));
}

quint64 VQObject::hash() const {
  return std::hash<const void *>{}(static_cast<const void *>(base().get()));
}

VQHandle::VQHandle(const vq_sptr<zi_handle> &handle) : VQObject(vq_sptr<zi_object>(handle)) {}

std::shared_ptr<VQHandle> VQHandle::fromObject(const vq_sptr<zi_object> &object) {
  return std::make_shared<VQHandle>(vq_query<zi_handle>(object));
}

std::shared_ptr<VQHandle> VQHandle::newWithHandle(const vq_sptr<zi_handle> &handle) {
  return std::make_shared<VQHandle>(handle);
}

// The base is stored as a plain object, so the handle interface is queried again on each call.
vq_sptr<zi_handle> VQHandle::handle() const { return vq_query<zi_handle>(base()); }

std::shared_ptr<VQObject> VQHandle::copy() const { return newWithHandle(handle()); }

std::shared_ptr<VQObject> VQObjectFromVariant(const QVariant &value) {
  if (value.canConvert<std::shared_ptr<VQObject>>() &&
      value.metaType() == QMetaType::fromType<std::shared_ptr<VQObject>>())
    return value.value<std::shared_ptr<VQObject>>();
  // A variant remembers the exact pointer type put in, so a handle wrapper needs its own test
  // before it is returned as the base class.
  if (value.metaType() == QMetaType::fromType<std::shared_ptr<VQHandle>>())
    return value.value<std::shared_ptr<VQHandle>>();
  return nullptr;
}

QVariant VQVariantFromObject(const std::shared_ptr<VQObject> &object) {
  return QVariant::fromValue(object);
}

bool VQObjectKey::operator==(const VQObjectKey &other) const {
  if (!object || !other.object) return !object && !other.object;
  return object->isEqual(std::shared_ptr<const VQObject>(other.object));
}

size_t qHash(const VQObjectKey &key, size_t seed) noexcept {
  // A key without a wrapper hashes as 0, in step with operator==, where two such keys are equal.
  return ::qHash(key.object ? key.object->hash() : quint64(0), seed);
}
