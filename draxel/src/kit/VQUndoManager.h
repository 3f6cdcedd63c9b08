#pragma once
// Undo with grouping by event.
//
// Registrations made while one event is handled form one group, closed on
// the next turn of the event loop. Undoing a group runs its actions in
// reverse order; whatever they register meanwhile becomes the redo group,
// and whatever redo actions register becomes the undo group again, so one
// action that "installs a value and registers the value it replaces"
// serves both directions. The change count goes up when a group closes or
// is redone and down when one is undone; a document is edited while its
// count is not zero. A step may carry the name of its action ("Rename"),
// which its undo and redo keep, for the Edit menu's items.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class VQUndoManager : public QObject {
  Q_OBJECT
public:
  using Action = std::function<void()>;

  explicit VQUndoManager(QObject *parent = nullptr);
  ~VQUndoManager() override;

  // The action is skipped if its target has been destroyed by the time it
  // would run. A null target is allowed (never matched by target removal).
  void registerUndo(QObject *target, Action action);

  void beginUndoGrouping();
  void endUndoGrouping();
  int groupingLevel() const { return level_; }
  bool groupsByEvent() const { return groupsByEvent_; }
  void setGroupsByEvent(bool on) { groupsByEvent_ = on; }

  bool canUndo() const;
  bool canRedo() const { return !redoStack_.empty(); }
  void undo();
  void redo();
  bool isUndoing() const { return mode_ == Mode::Undoing; }
  bool isRedoing() const { return mode_ == Mode::Redoing; }

  void removeAllActions();
  void removeAllActions(QObject *target);

  // 0 keeps every step; otherwise the oldest steps are dropped.
  int levelsOfUndo() const { return levels_; }
  void setLevelsOfUndo(int levels);

  // Names the step being registered (the open group); outside one, nothing.
  void setActionName(const QString &name);
  QString undoActionName() const;
  QString redoActionName() const;
  // "Undo" or "Undo <name>", "Redo" or "Redo <name>".
  QString undoMenuItemTitle() const;
  QString redoMenuItemTitle() const;

  int undoCount() const { return int(undoStack_.size()); }
  int redoCount() const { return int(redoStack_.size()); }

  int changeCount() const { return changeCount_; }
  void clearChangeCount(); // the document was saved

Q_SIGNALS:
  void didCloseUndoGroup();
  void didUndoChange();
  void didRedoChange();
  void changeCountChanged(int count);

private:
  enum class Mode { Normal, Undoing, Redoing };
  struct Entry {
    QObject *targetRaw;
    QPointer<QObject> target;
    Action action;
  };
  struct Group {
    std::vector<Entry> entries;
    QString name;
  };

  void closeEventGroup();
  bool closeEventGroupForUndo();
  void replay(std::vector<Group> &from, Mode mode);
  void trim();
  void addToChangeCount(int delta);

  std::vector<Group> undoStack_;
  std::vector<Group> redoStack_;
  Group open_;
  int level_ = 0;
  bool groupsByEvent_ = true;
  bool eventGroupOpen_ = false;
  Mode mode_ = Mode::Normal;
  int levels_ = 0;
  int changeCount_ = 0;
};
