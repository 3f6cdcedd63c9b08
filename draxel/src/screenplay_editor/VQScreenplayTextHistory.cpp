#include "screenplay_editor/VQScreenplayTextHistory.h"

#include "kit/VQUndoManager.h"
#include "screenplay_editor/VQScreenplayDocumentLayout.h"
#include "screenplay_editor/VQScreenplayDocumentSpan.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QtDebug>

namespace {
enum TextStepKind { kTypingStep, kDeletingStep, kOtherStep };
} // namespace

struct VQScreenplayTextHistory::Step {
  QList<Replacement> replacements;
  int kind = kOtherStep;
  int end = 0;     // where the next keystroke of the same run happens
  QChar lastTyped; // the run's last character
  bool undone = false;
  QString owner;
};

VQScreenplayTextHistory::VQScreenplayTextHistory(QTextDocument *document, QObject *parent)
    : QObject(parent), document_(document), local_(new VQUndoManager(this)) {
  shadow_ = VQScreenplayDocumentText(*document_, 0, document_->characterCount() - 1);
  connect(document_, &QTextDocument::contentsChange, this, &VQScreenplayTextHistory::contentsChanged);
  watchManager(local_);
}

VQScreenplayTextHistory::~VQScreenplayTextHistory() = default;

void VQScreenplayTextHistory::setUndoManager(VQUndoManager *manager) {
  if (manager == manager_) return;
  closeStep();
  for (const QMetaObject::Connection &connection : managerConnections_) disconnect(connection);
  managerConnections_.clear();
  // The steps recorded before belong to the other history.
  undoManager()->removeAllActions(this);
  manager_ = manager;
  watchManager(undoManager());
}

VQUndoManager *VQScreenplayTextHistory::undoManager() const { return manager_ ? manager_.data() : local_; }

void VQScreenplayTextHistory::watchManager(VQUndoManager *manager) {
  // Any other step, and any undo or redo, ends the run being typed.
  managerConnections_ << connect(manager, &VQUndoManager::didCloseUndoGroup, this, [this] {
    if (!std::exchange(awaitingOwnClose_, false)) closeStep();
  });
  managerConnections_ << connect(manager, &VQUndoManager::didUndoChange, this, &VQScreenplayTextHistory::closeStep);
  managerConnections_ << connect(manager, &VQUndoManager::didRedoChange, this, &VQScreenplayTextHistory::closeStep);
}

void VQScreenplayTextHistory::closeStep() { open_.reset(); }

std::unique_ptr<VQScreenplayTextHistory::Rewriting> VQScreenplayTextHistory::rewriting() {
  return std::make_unique<Rewriting>(*this);
}

std::unique_ptr<VQScreenplayTextHistory::Ignoring> VQScreenplayTextHistory::ignoring() {
  return std::make_unique<Ignoring>(*this);
}

void VQScreenplayTextHistory::contentsChanged(int position, int removedCount, int addedCount) {
  const int length = document_->characterCount() - 1;
  // Qt counts the document's closing paragraph mark in changes that reach the end.
  const int excess = qMax(0, position + removedCount - int(shadow_.size()));
  const int removed = removedCount - excess, added = addedCount - excess;
  if (position < 0 || removed < 0 || added < 0 || position + added > length || shadow_.size() - removed + added != length) {
    // Lost track: the steps before no longer match and refuse to replay.
    shadow_ = VQScreenplayDocumentText(*document_, 0, length);
    return;
  }
  if (removed == 0 && added == 0) return;
  const QString inserted = VQScreenplayDocumentText(*document_, position, position + added);
  // A change of styles only.
  if (removed == added && QStringView(shadow_).mid(position, removed) == inserted) return;
  const Replacement replacement{position, shadow_.mid(position, removed), inserted};
  shadow_.replace(position, removed, inserted);
  record(replacement);
}

void VQScreenplayTextHistory::restyled(int position, const QString &before, const QString &after) {
  // The document may fold this change into an edit it already announced
  // (or announce it later): whichever comes first counts it once.
  if (before == after || position < 0 || position + before.size() > shadow_.size()) return;
  if (QStringView(shadow_).mid(position, before.size()) != before) return;
  shadow_.replace(position, before.size(), after);
  record({position, before, after});
}

void VQScreenplayTextHistory::record(const Replacement &replacement) {
  if (mode_ == Mode::Ignore) return;
  if (replaying_) {
    // The story rewrote the text a step just restored: that rewrite is part
    // of the step, on the side the step now stands.
    if (replayingUndo_)
      replaying_->replacements.prepend({replacement.position, replacement.inserted, replacement.removed});
    else
      replaying_->replacements.append(replacement);
    return;
  }
  const bool restyle = replacement.removed.size() == replacement.inserted.size() &&
                       replacement.removed.compare(replacement.inserted, Qt::CaseInsensitive) == 0;
  if (mode_ == Mode::Rewrite || restyle) {
    // Upper casing follows its keystroke; the story's rewrite follows the step it converted.
    if (last_ && !last_->undone) last_->replacements.append(replacement);
    return;
  }
  const int kind = replacement.removed.isEmpty() && !replacement.inserted.isEmpty() && replacement.inserted.size() <= 2
                       ? kTypingStep
                   : replacement.inserted.isEmpty() && replacement.removed.size() <= 2 ? kDeletingStep
                                                                                       : kOtherStep;
  bool continues = false;
  if (open_ && open_->kind == kind) {
    if (kind == kTypingStep)
      // A word starts a new step: the blanks after a word stay with it.
      continues = replacement.position == open_->end &&
                  !(open_->lastTyped.isSpace() && !replacement.inserted.front().isSpace());
    else if (kind == kDeletingStep)
      continues = replacement.position + replacement.removed.size() == open_->end || replacement.position == open_->end;
  }
  if (!continues) openStep(kind);
  open_->replacements.append(replacement);
  if (kind == kTypingStep) {
    open_->end = replacement.position + int(replacement.inserted.size());
    open_->lastTyped = replacement.inserted.back();
  } else if (kind == kDeletingStep) {
    open_->end = replacement.position;
  } else {
    open_.reset(); // a paste or a command is a step of its own
  }
}

void VQScreenplayTextHistory::openStep(int kind) {
  // Keys that arrive faster than the event loop turns still make a step
  // each: the step before is closed as its own group.
  VQUndoManager *manager = undoManager();
  if (manager->groupingLevel() == 1 && !manager->isUndoing() && !manager->isRedoing()) manager->endUndoGrouping();
  auto step = std::make_shared<Step>();
  step->kind = kind;
  step->owner = owner_;
  open_ = last_ = step;
  awaitingOwnClose_ = true;
  registerStep(step, true);
}

void VQScreenplayTextHistory::registerStep(const std::shared_ptr<Step> &step, bool undo) {
  undoManager()->registerUndo(this, [this, step, undo] { replay(step, undo); });
}

void VQScreenplayTextHistory::replay(const std::shared_ptr<Step> &step, bool undo) {
  closeStep();
  const bool ours = step->owner == owner_;
  const bool applied = ours && !step->replacements.isEmpty() && apply(step->replacements, undo);
  step->undone = undo;
  registerStep(step, !undo);
  if (!applied) {
    if (ours && !step->replacements.isEmpty()) qWarning("Screenplay undo: the text changed since; the step is left out");
    return;
  }
  const Replacement &edge = undo ? step->replacements.first() : step->replacements.last();
  const int caret = edge.position + int(undo ? edge.removed.size() : edge.inserted.size());
  replaying_ = step.get();
  replayingUndo_ = undo;
  if (didRestore) didRestore(caret);
  replaying_ = nullptr;
}

bool VQScreenplayTextHistory::apply(const QList<Replacement> &replacements, bool undo) {
  struct Change {
    int position;
    const QString &from, &to;
  };
  QList<Change> changes;
  if (undo)
    for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) changes.append({it->position, it->inserted, it->removed});
  else
    for (const Replacement &r : replacements) changes.append({r.position, r.removed, r.inserted});
  // Checked on a copy first: a text rebuilt since never takes half a step.
  QString text = shadow_;
  for (const Change &change : changes) {
    if (change.position < 0 || change.position > text.size() || QStringView(text).mid(change.position, change.from.size()) != change.from)
      return false;
    text.replace(change.position, change.from.size(), change.to);
  }
  const Ignoring quiet(*this);
  const VQScreenplayDocumentLayout::Hold hold(document_->documentLayout());
  for (const Change &change : changes) {
    QTextCursor cursor(document_);
    cursor.setPosition(change.position);
    cursor.setPosition(change.position + int(change.from.size()), QTextCursor::KeepAnchor);
    cursor.insertText(change.to);
  }
  return true;
}
