#pragma once
// Target and action: a control sends its action, a slot name, to its target;
// without a target (or when the target lacks the slot) the action goes to the
// nearest ancestor of the sender that has it, then to the application.
// A slot may take the sender (QObject *) or nothing.

#include <QByteArray>
#include <QObject>

namespace VQTargetAction {
// The object that would receive the action, or nullptr.
QObject *receiverFor(const QByteArray &action, QObject *target, QObject *sender);
// Invokes the action; false when nothing took it.
bool sendAction(const QByteArray &action, QObject *target, QObject *sender);
} // namespace VQTargetAction
