#pragma once
// The editor's typing as steps of the project's undo history. A step is a
// word typed (with the blanks after it), a run of deletions, or one paste or
// command, and it ends at a pause; it holds the replacements it made in the
// text, so undo and redo take them back exactly whatever the undo manager
// also holds (library steps of the project window, of the outline). Text the
// editor rebuilds from a changed story is no step, except where the story
// rewrites what a step typed: that rewrite belongs to the step.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QTextDocument;
class VQUndoManager;

class VQScreenplayTextHistory : public QObject {
  Q_OBJECT
public:
  explicit VQScreenplayTextHistory(QTextDocument *document, QObject *parent = nullptr);
  ~VQScreenplayTextHistory() override;

  // The project's undo manager; without one the history keeps its own.
  void setUndoManager(VQUndoManager *manager);
  VQUndoManager *undoManager() const;

  // A line of the text changed case as it was styled (a scene heading).
  void restyled(int position, const QString &before, const QString &after);
  // The step being typed ends; the next edit starts a new one.
  void closeStep();
  // The text now stands where a step's undo or redo left it: restyle it,
  // bring the story along and put the caret at caret.
  std::function<void(int caret)> didRestore;
  // Steps recorded from now on belong to owner (the screenplay shown); a
  // step replays only while its owner is shown.
  void setOwner(const QString &owner) { owner_ = owner; }

  // While one lives, text changes are the story's rewrite of the latest step.
  struct Rewriting;
  // While one lives, text changes are no step (a text rebuilt from another story).
  struct Ignoring;
  [[nodiscard]] std::unique_ptr<Rewriting> rewriting();
  [[nodiscard]] std::unique_ptr<Ignoring> ignoring();

  bool isReplaying() const { return replaying_ != nullptr; }

private:
  struct Replacement {
    int position = 0;
    QString removed, inserted;
  };
  struct Step;
  enum class Mode { User, Rewrite, Ignore };

  void contentsChanged(int position, int removedCount, int addedCount);
  void record(const Replacement &replacement);
  void openStep(int kind);
  void registerStep(const std::shared_ptr<Step> &step, bool undo);
  void replay(const std::shared_ptr<Step> &step, bool undo);
  bool apply(const QList<Replacement> &replacements, bool undo);
  void watchManager(VQUndoManager *manager);

  QTextDocument *document_;
  VQUndoManager *local_;
  QPointer<VQUndoManager> manager_;
  QString shadow_; // the text as the last change left it
  std::shared_ptr<Step> open_, last_;
  Step *replaying_ = nullptr;
  bool replayingUndo_ = false;
  bool awaitingOwnClose_ = false;
  Mode mode_ = Mode::User;
  QString owner_;
  QList<QMetaObject::Connection> managerConnections_;
};

struct VQScreenplayTextHistory::Rewriting {
  explicit Rewriting(VQScreenplayTextHistory &history) : history(history), saved(history.mode_) { history.mode_ = Mode::Rewrite; }
  ~Rewriting() { history.mode_ = saved; }
  VQScreenplayTextHistory &history;
  Mode saved;
};

struct VQScreenplayTextHistory::Ignoring {
  explicit Ignoring(VQScreenplayTextHistory &history) : history(history), saved(history.mode_) { history.mode_ = Mode::Ignore; }
  ~Ignoring() { history.mode_ = saved; }
  VQScreenplayTextHistory &history;
  Mode saved;
};
