/*
 * Finds the object that handles an action and calls the slot by name through Qt's meta-object
 * system. receiverFor does the search and sendAction invokes what it finds, so both agree on who
 * receives an action.
 */
#include "kit/VQTargetAction.h"

#include <QCoreApplication>
#include <QMetaMethod>

namespace {
// The form taking the sender wins when an object has both: "save" looks for "save(QObject*)" and
// then "save()". The index is -1 when neither exists.
int slotIndex(const QObject *object, const QByteArray &action, bool *takesSender) {
  const QMetaObject *meta = object->metaObject();
  int index = meta->indexOfMethod(QMetaObject::normalizedSignature(action + "(QObject*)").constData());
  if (index >= 0) {
    *takesSender = true;
    return index;
  }
  *takesSender = false;
  return meta->indexOfMethod(QMetaObject::normalizedSignature(action + "()").constData());
}
bool hasAction(const QObject *object, const QByteArray &action) {
  bool takesSender = false;
  return object && slotIndex(object, action, &takesSender) >= 0;
}
} // namespace

namespace VQTargetAction {

QObject *receiverFor(const QByteArray &action, QObject *target, QObject *sender) {
  if (action.isEmpty())
    return nullptr;
  if (hasAction(target, action))
    return target;
  // The search starts at the parent, so a sender's own slot is not considered here; a null sender
  // skips straight to the application.
  for (QObject *up = sender ? sender->parent() : nullptr; up; up = up->parent())
    if (hasAction(up, action))
      return up;
  QObject *app = QCoreApplication::instance();
  return hasAction(app, action) ? app : nullptr;
}

bool sendAction(const QByteArray &action, QObject *target, QObject *sender) {
  QObject *receiver = receiverFor(action, target, sender);
  if (!receiver)
    return false;
  bool takesSender = false;
  const QMetaMethod method = receiver->metaObject()->method(slotIndex(receiver, action, &takesSender));
  // A direct connection runs the slot before this returns. The result tells whether the call was
  // made, not what the slot answered.
  return takesSender ? method.invoke(receiver, Qt::DirectConnection, Q_ARG(QObject *, sender))
                     : method.invoke(receiver, Qt::DirectConnection);
}

} // namespace VQTargetAction
