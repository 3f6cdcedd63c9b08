#pragma once
// Engine values wrapped for the program: one counted engine reference inside a
// shared object, so engine values travel through QVariant, notifications and
// hash keys. A wrapper never changes its object after construction.

#include "vqbase/vq_asset.h"
#include "vqbase/vq_object.h"

#include <QHash>
#include <QMetaType>
#include <QVariant>

#include <memory>
#include <mutex>

class VQObject {
public:
  VQObject() = default;
  explicit VQObject(const vq_sptr<zi_object> &object) : base_(object) {}
  virtual ~VQObject() = default;
  VQObject(const VQObject &) = delete;
  VQObject &operator=(const VQObject &) = delete;

  // Always a plain VQObject, whatever class asks.
  static std::shared_ptr<VQObject> newWithObject(const vq_sptr<zi_object> &object);

  // A new reference the caller owns; safe from any thread.
  vq_sptr<zi_object> base() const;

  // A plain VQObject sharing the engine object; subclasses that keep their
  // class on copying override it.
  virtual std::shared_ptr<VQObject> copy() const;

  // Equal when the engine's comparison of the two objects says 0; two null
  // objects are equal. Anything that is not a wrapper is never equal.
  bool isEqual(const std::shared_ptr<const VQObject> &other) const;
  bool isEqual(const QVariant &other) const;
  // The address of the engine object: equal handles share one object.
  quint64 hash() const;

private:
  mutable std::mutex lock_;
  vq_sptr<zi_object> base_;
};

class VQHandle : public VQObject {
public:
  VQHandle() = default;
  explicit VQHandle(const vq_sptr<zi_handle> &handle);
  // An object that is not a handle gives a handle wrapper with a null base.
  static std::shared_ptr<VQHandle> fromObject(const vq_sptr<zi_object> &object);
  static std::shared_ptr<VQHandle> newWithHandle(const vq_sptr<zi_handle> &handle);

  vq_sptr<zi_handle> handle() const;
  std::shared_ptr<VQObject> copy() const override;
};

Q_DECLARE_METATYPE(std::shared_ptr<VQObject>)
Q_DECLARE_METATYPE(std::shared_ptr<VQHandle>)

// The wrapper inside a QVariant of any wrapper type, or null.
std::shared_ptr<VQObject> VQObjectFromVariant(const QVariant &value);
QVariant VQVariantFromObject(const std::shared_ptr<VQObject> &object);

// Hash key over a wrapper: equality and hash of the wrapper. Meant for
// handles (and wrappers of handles), whose equal values share one object.
struct VQObjectKey {
  std::shared_ptr<VQObject> object;
  bool operator==(const VQObjectKey &other) const;
};
size_t qHash(const VQObjectKey &key, size_t seed = 0) noexcept;
