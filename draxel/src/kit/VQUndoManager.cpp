/*
 * Keeps undo and redo steps as groups of callbacks on two stacks. Registrations collect in open_
 * while level_ is above zero; closing the outermost group moves them to the stack that mode_
 * selects. undo() and redo() take the newest group and replay it inside a new group, which catches
 * the opposite actions. Unless event grouping is off, the first registration outside a group opens
 * one and queues its closing.
 */
#include "kit/VQUndoManager.h"

#include <QMetaObject>
#include <QtGlobal>

#include <algorithm>
#include <utility>

namespace {
// A step named after long story names stays a menu item, not a sentence.
constexpr qsizetype kLongestNameShown = 48;

QString menuItemTitle(const QString &verb, QString name) {
  if (name.isEmpty())
    return verb;
  // The ellipsis counts towards the limit: a 60-character name is cut to 47 characters plus the
  // ellipsis.
  if (name.size() > kLongestNameShown)
    name = name.left(kLongestNameShown - 1).trimmed() + QChar(0x2026);
  return verb + QLatin1Char(' ') + name;
}
} // namespace

VQUndoManager::VQUndoManager(QObject *parent) : QObject(parent) {}
VQUndoManager::~VQUndoManager() = default;

void VQUndoManager::registerUndo(QObject *target, Action action) {
  if (level_ == 0) {
    if (!groupsByEvent_) {
      qWarning("VQUndoManager: registration outside a group is ignored");
      return;
    }
    beginUndoGrouping();
    eventGroupOpen_ = true;
    // Queued, so later registrations in the same event find level_ at 1 and join this group
    // instead of opening their own.
    QMetaObject::invokeMethod(this, &VQUndoManager::closeEventGroup, Qt::QueuedConnection);
  }
  // A new change (not the replay of one) makes the redo steps meaningless.
  if (mode_ == Mode::Normal && !redoStack_.empty())
    redoStack_.clear();
  open_.entries.push_back(Entry{target, target, std::move(action)});
}

void VQUndoManager::beginUndoGrouping() { ++level_; }

void VQUndoManager::endUndoGrouping() {
  if (level_ == 0) {
    qWarning("VQUndoManager: endUndoGrouping without a group");
    return;
  }
  if (--level_ > 0)
    return; // nested groups fold into the outer one
  eventGroupOpen_ = false;
  // Swapping in a fresh Group also clears the name, so it cannot leak into the next step.
  Group group = std::exchange(open_, Group{});
  // An empty group leaves no step and no change count; an undo whose actions register nothing
  // therefore offers no redo.
  if (group.entries.empty())
    return;
  if (mode_ == Mode::Undoing) {
    redoStack_.push_back(std::move(group));
    return;
  }
  undoStack_.push_back(std::move(group));
  trim();
  // A redo also lands on the undo stack, but redo() does its own counting and signalling, so it
  // must not be counted here as well.
  if (mode_ == Mode::Normal) {
    addToChangeCount(+1);
    Q_EMIT didCloseUndoGroup();
  }
}

void VQUndoManager::closeEventGroup() {
  if (!eventGroupOpen_)
    return; // already closed by an undo or redo in the same event
  if (level_ != 1) {
    qWarning("VQUndoManager: event group left open by unbalanced grouping (level %d)", level_);
    return;
  }
  endUndoGrouping();
}

bool VQUndoManager::closeEventGroupForUndo() {
  // Closing the event group here lets an undo take back changes made earlier in the same event. A
  // group opened by hand is still being filled, so the request is refused.
  if (eventGroupOpen_ && level_ == 1)
    endUndoGrouping();
  if (level_ != 0) {
    qWarning("VQUndoManager: undo or redo inside an open group is ignored");
    return false;
  }
  return true;
}

bool VQUndoManager::canUndo() const {
  return !undoStack_.empty() || (eventGroupOpen_ && level_ == 1 && !open_.entries.empty());
}

void VQUndoManager::setActionName(const QString &name) {
  // Nested groups share open_, so the last name set before the outermost group closes is the one
  // kept.
  if (level_ > 0)
    open_.name = name;
}

QString VQUndoManager::undoActionName() const {
  // The step still open in this event is the one Undo would take.
  if (eventGroupOpen_ && level_ == 1 && !open_.entries.empty())
    return open_.name;
  return undoStack_.empty() ? QString() : undoStack_.back().name;
}

QString VQUndoManager::redoActionName() const { return redoStack_.empty() ? QString() : redoStack_.back().name; }

QString VQUndoManager::undoMenuItemTitle() const {
  return menuItemTitle(tr("Undo"), undoActionName());
}
QString VQUndoManager::redoMenuItemTitle() const {
  return menuItemTitle(tr("Redo"), redoActionName());
}

void VQUndoManager::replay(std::vector<Group> &from, Mode mode) {
  // The group leaves its stack before its actions run, since they may change the stacks.
  Group group = std::move(from.back());
  from.pop_back();
  mode_ = mode;
  // Holding the level at 1 makes the actions' registrations land in this group; at 0 they would
  // open an event group.
  beginUndoGrouping();
  // What the replay registers is the same action, in the other direction.
  open_.name = group.name;
  // Entries registered as A, B run as B, A. A set targetRaw with a null QPointer means the target
  // was destroyed, so the entry is skipped; an entry registered without a target still runs.
  for (auto it = group.entries.rbegin(); it != group.entries.rend(); ++it)
    if (!it->targetRaw || !it->target.isNull())
      it->action();
  endUndoGrouping();
  mode_ = Mode::Normal;
}

void VQUndoManager::undo() {
  // The order of tests matters: closing the event group may push the very step to undo, so
  // emptiness is tested last. The mode test ignores an undo called from within a replayed action.
  if (mode_ != Mode::Normal || !closeEventGroupForUndo() || undoStack_.empty())
    return;
  replay(undoStack_, Mode::Undoing);
  addToChangeCount(-1);
  Q_EMIT didUndoChange();
}

void VQUndoManager::redo() {
  if (mode_ != Mode::Normal || !closeEventGroupForUndo() || redoStack_.empty())
    return;
  replay(redoStack_, Mode::Redoing);
  addToChangeCount(+1);
  Q_EMIT didRedoChange();
}

void VQUndoManager::removeAllActions() {
  // The change count stays, since forgetting the steps does not bring the document back to its
  // saved state. A closing still queued finds eventGroupOpen_ false and does nothing.
  undoStack_.clear();
  redoStack_.clear();
  open_ = Group{};
  level_ = 0;
  eventGroupOpen_ = false;
}

void VQUndoManager::removeAllActions(QObject *target) {
  auto strip = [target](Group &group) {
    // Compares the raw address because the QPointer is already null once the target has been
    // destroyed.
    std::erase_if(group.entries, [target](const Entry &e) { return e.targetRaw == target; });
  };
  for (auto *stack : {&undoStack_, &redoStack_}) {
    for (Group &group : *stack)
      strip(group);
    // Steps left without entries go too, or Undo would offer a step that does nothing.
    std::erase_if(*stack, [](const Group &g) { return g.entries.empty(); });
  }
  strip(open_);
}

void VQUndoManager::setLevelsOfUndo(int levels) {
  levels_ = std::max(0, levels);
  trim();
}

void VQUndoManager::trim() {
  if (levels_ <= 0)
    return;
  // The oldest steps are at the front: with five steps and a limit of 3, the first two are erased.
  for (auto *stack : {&undoStack_, &redoStack_})
    if (int(stack->size()) > levels_)
      stack->erase(stack->begin(), stack->end() - levels_);
}

void VQUndoManager::clearChangeCount() {
  if (changeCount_ == 0)
    return;
  changeCount_ = 0;
  Q_EMIT changeCountChanged(0);
}

void VQUndoManager::addToChangeCount(int delta) {
  // The count may go below zero: undoing one step after a save gives -1, which still differs from
  // the saved state.
  changeCount_ += delta;
  Q_EMIT changeCountChanged(changeCount_);
}
