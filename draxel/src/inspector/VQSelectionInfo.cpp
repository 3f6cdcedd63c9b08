/*
 * Compares two selection infos by recursion: maps and lists are walked entry by entry, while
 * images, pins and object wrappers are reduced to what they stand for, and what is left goes to
 * QVariant's own ==. The first difference ends the walk.
 */
#include "inspector/VQSelectionInfo.h"

#include "library/VQObject.h"
#include "nodes/VQParam.h"
#include "nodes/VQPin.h"
#include "story/VQStoryNode.h"

namespace {
bool objectsEqual(const std::shared_ptr<VQObject> &a, const std::shared_ptr<VQObject> &b) {
  if (!a || !b)
    return !a && !b;
  return a->isEqual(b);
}
} // namespace

bool VQSelectionInfoEqual(const QVariant &a, const QVariant &b) {
  const int type = a.userType();
  if (type != b.userType()) {
    // A wrapper subclass and a plain wrapper of one engine value are one value.
    const auto objectA = VQObjectFromVariant(a), objectB = VQObjectFromVariant(b);
    // Values of different types are equal only when both yield an object, so two absent objects do
    // not match here.
    return objectA && objectB && objectsEqual(objectA, objectB);
  }
  if (type == QMetaType::QVariantMap) {
    const QVariantMap ma = a.toMap(), mb = b.toMap();
    if (ma.size() != mb.size())
      return false;
    // QMap iterates in key order, so two maps of equal size can be walked in step.
    for (auto it = ma.cbegin(), other = mb.cbegin(); it != ma.cend(); ++it, ++other)
      if (it.key() != other.key() || !VQSelectionInfoEqual(it.value(), other.value()))
        return false;
    return true;
  }
  if (type == QMetaType::QVariantList) {
    const QVariantList la = a.toList(), lb = b.toList();
    if (la.size() != lb.size())
      return false;
    for (qsizetype i = 0; i < la.size(); ++i)
      if (!VQSelectionInfoEqual(la.at(i), lb.at(i)))
        return false;
    return true;
  }
  if (type == qMetaTypeId<VQImage>())
    return a.value<VQImage>().name() == b.value<VQImage>().name();
  if (type == qMetaTypeId<VQPinPtr>()) {
    const VQPinPtr pa = a.value<VQPinPtr>(), pb = b.value<VQPinPtr>();
    // A null pointer and a wrapper whose pin() is null compare equal.
    return (pa ? pa->pin() : nullptr) == (pb ? pb->pin() : nullptr);
  }
  if (const auto objectA = VQObjectFromVariant(a))
    return objectsEqual(objectA, VQObjectFromVariant(b));
  return a == b;
}
