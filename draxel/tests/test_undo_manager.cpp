/*
 * Exercises how an undo manager gathers registrations into steps, moves them between the undo and
 * redo stacks, and counts changes. Registrations collect in an open group, which closes when the
 * event loop turns, when undo() is called, or at the outermost endUndoGrouping(); a group with
 * actions in it becomes one step. SnapshotHolder supplies the data: undoing installs an old value
 * and registers the one it displaces, which fills the opposite stack. Turning the event loop
 * between changes is what keeps them separate steps.
 */
#include "kit/VQUndoManager.h"
#include "kit_test_support.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A document-like holder of an immutable value with snapshot undo: before a
// change the whole current value is registered with an action that installs
// it and registers the value it replaces.
class SnapshotHolder : public QObject {
public:
  // The manager is held by reference and must outlive the holder, so the tests declare it first.
  explicit SnapshotHolder(VQUndoManager &undo) : undo_(undo) {}
  // Points to a const string, so a snapshot is just another reference to it. Changes swap the
  // pointer and never edit the text, which keeps stored snapshots intact.
  std::shared_ptr<const QString> value = std::make_shared<const QString>("v0");

  void change(const QString &next) {
    // Has to run before the assignment; afterwards the snapshot would hold the new value and
    // undoing would change nothing.
    registerSnapshot();
    value = std::make_shared<const QString>(next);
  }
  void registerSnapshot() {
    auto stored = value;
    // The holder is passed as the target as well as captured, which ties the action to its
    // lifetime; the snapshot is captured by value and so stays alive with the action.
    undo_.registerUndo(this, [this, stored] { install(stored); });
  }
  void install(std::shared_ptr<const QString> stored) {
    // Must come before the move, while value is still the one being displaced. With "v1" current,
    // undoing to "v0" first registers "v1", so a redo can bring it back.
    registerSnapshot(); // becomes the redo, or the undo again
    value = std::move(stored);
  }

private:
  VQUndoManager &undo_;
};

TEST(VQUndoManagerTest, RegistrationsOfOneEventAreOneStep) {
  VQUndoManager undo;
  QStringList ran;
  QObject target;
  undo.registerUndo(&target, [&] { ran << "first"; });
  undo.registerUndo(&target, [&] { ran << "second"; });
  EXPECT_EQ(undo.undoCount(), 0); // the group is still open until the loop turns
  vqTurnEventLoop();
  EXPECT_EQ(undo.undoCount(), 1);
  undo.registerUndo(&target, [&] { ran << "third"; });
  vqTurnEventLoop();
  EXPECT_EQ(undo.undoCount(), 2);

  undo.undo();
  EXPECT_EQ(ran, QStringList({"third"}));
  undo.undo();
  EXPECT_EQ(ran, QStringList({"third", "second", "first"})); // reverse order within the step
  EXPECT_FALSE(undo.canUndo());
}

TEST(VQUndoManagerTest, UndoInTheSameEventClosesTheOpenGroupFirst) {
  VQUndoManager undo;
  int ran = 0;
  undo.registerUndo(nullptr, [&] { ++ran; });
  EXPECT_TRUE(undo.canUndo());
  undo.undo();
  EXPECT_EQ(ran, 1);
  // The close scheduled by registerUndo() still fires after undo() has closed the group. It must
  // neither add an empty step nor push the grouping level below zero.
  vqTurnEventLoop(); // the scheduled close finds nothing left to close
  EXPECT_EQ(undo.undoCount(), 0);
  EXPECT_EQ(undo.groupingLevel(), 0);
}

TEST(VQUndoManagerTest, StepsKeepTheirActionNamesThroughUndoAndRedo) {
  VQUndoManager undo;
  SnapshotHolder holder(undo);
  EXPECT_EQ(undo.undoMenuItemTitle(), "Undo");
  holder.change("v1");
  undo.setActionName("Rename");
  EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Rename") << "the step still open in this event";
  vqTurnEventLoop();
  holder.change("v2"); // a step without a name
  vqTurnEventLoop();
  EXPECT_EQ(undo.undoMenuItemTitle(), "Undo");

  // The stack holds the named step to "v1" and above it the unnamed one to "v2". The first undo
  // takes the unnamed step, so "Rename" surfaces on the undo side while the redo title has no
  // name; the second undo carries "Rename" across.
  undo.undo();
  EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Rename");
  EXPECT_EQ(undo.redoMenuItemTitle(), "Redo");
  undo.undo();
  EXPECT_EQ(*holder.value, "v0");
  EXPECT_EQ(undo.undoMenuItemTitle(), "Undo");
  EXPECT_EQ(undo.redoMenuItemTitle(), "Redo Rename");
  undo.redo();
  EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Rename");
  EXPECT_EQ(undo.redoMenuItemTitle(), "Redo");

  // A name given outside a step names nothing; a long one is shortened.
  undo.setActionName("Stray");
  // The loop has turned and no step is open, so the name comes from the top finished step and
  // "Stray" is dropped.
  EXPECT_EQ(undo.undoActionName(), "Rename");
  holder.change("v3");
  undo.setActionName(QString(100, 'x'));
  // The 100 characters are cut to 47 plus a single ellipsis character, 48 in total.
  EXPECT_EQ(undo.undoMenuItemTitle(), "Undo " + QString(47, 'x') + QChar(0x2026));
}

TEST(VQUndoManagerTest, SnapshotUndoRoundTripsTenSteps) {
  VQUndoManager undo;
  SnapshotHolder doc(undo);
  // history[i] is the value after i changes, with "v0" at index 0, so the undo loop starts at 9
  // while the holder is at history[10].
  QStringList history{*doc.value};
  for (int i = 1; i <= 10; ++i) {
    doc.change(QStringLiteral("v%1").arg(i));
    history << *doc.value;
    vqTurnEventLoop();
  }
  ASSERT_EQ(undo.undoCount(), 10);
  for (int i = 9; i >= 0; --i) {
    undo.undo();
    EXPECT_EQ(*doc.value, history[i]);
  }
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(undo.redoCount(), 10);
  for (int i = 1; i <= 10; ++i) {
    undo.redo();
    EXPECT_EQ(*doc.value, history[i]);
  }
  EXPECT_FALSE(undo.canRedo());
  EXPECT_EQ(undo.undoCount(), 10);
}

TEST(VQUndoManagerTest, NewChangeClearsRedoButRedoDoesNot) {
  VQUndoManager undo;
  SnapshotHolder doc(undo);
  doc.change("a");
  vqTurnEventLoop();
  doc.change("b");
  vqTurnEventLoop();
  undo.undo();
  undo.undo();
  undo.redo(); // registers on the undo stack while redoing; redo keeps "b"
  // Two steps were undone and one redone, so the step to "b" is still waiting although the redo
  // itself registered an action.
  EXPECT_TRUE(undo.canRedo());
  doc.change("c");
  vqTurnEventLoop();
  EXPECT_FALSE(undo.canRedo());
  // The redo had restored "a", so that is the value "c" replaced and the one undo returns to.
  undo.undo();
  EXPECT_EQ(*doc.value, "a");
}

TEST(VQUndoManagerTest, ChangeCountFollowsDoneUndoneAndRedone) {
  VQUndoManager undo;
  SnapshotHolder doc(undo);
  QList<int> counts;
  QObject::connect(&undo, &VQUndoManager::changeCountChanged, [&](int c) { counts << c; });
  doc.change("a");
  vqTurnEventLoop();
  doc.change("b");
  vqTurnEventLoop();
  EXPECT_EQ(undo.changeCount(), 2);
  undo.undo();
  EXPECT_EQ(undo.changeCount(), 1);
  // Resets the count from 1 to 0 and leaves the steps alone, so the next undo goes below zero.
  undo.clearChangeCount(); // saved here
  undo.undo();
  EXPECT_EQ(undo.changeCount(), -1); // before the save point: edited again
  undo.redo();
  EXPECT_EQ(undo.changeCount(), 0);
  // Traced: 1 and 2 for the two changes, 1 for the undo, 0 for the clearing, -1 for the undo past
  // it, 0 for the redo. Clearing emits the signal as well.
  EXPECT_EQ(counts, QList<int>({1, 2, 1, 0, -1, 0}));
}

TEST(VQUndoManagerTest, GroupWithoutRegistrationsLeavesNoStep) {
  VQUndoManager undo;
  undo.beginUndoGrouping();
  undo.endUndoGrouping();
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(undo.changeCount(), 0);
}

TEST(VQUndoManagerTest, ExplicitNestedGroupsFoldIntoOneStep) {
  VQUndoManager undo;
  // Turns off the implicit group per event, so a registration needs an explicitly opened group
  // around it.
  undo.setGroupsByEvent(false);
  QStringList ran;
  undo.registerUndo(nullptr, [&] { ran << "outside"; }); // ignored: no group open
  undo.beginUndoGrouping();
  undo.registerUndo(nullptr, [&] { ran << "outer"; });
  undo.beginUndoGrouping();
  undo.registerUndo(nullptr, [&] { ran << "inner"; });
  // Closing the inner group hands its action to the outer one; the step comes into being at the
  // second call. Undo then runs the actions in reverse, "inner" before "outer".
  undo.endUndoGrouping();
  undo.endUndoGrouping();
  EXPECT_EQ(undo.undoCount(), 1);
  undo.undo();
  EXPECT_EQ(ran, QStringList({"inner", "outer"}));
}

TEST(VQUndoManagerTest, RemovingATargetLeavesTheOthers) {
  VQUndoManager undo;
  QObject tab, document;
  QStringList ran;
  undo.registerUndo(&tab, [&] { ran << "tab1"; });
  vqTurnEventLoop();
  undo.registerUndo(&document, [&] { ran << "doc"; });
  undo.registerUndo(&tab, [&] { ran << "tab2"; });
  vqTurnEventLoop();
  undo.registerUndo(&tab, [&] { ran << "tab3"; }); // still open
  // Reaches finished steps and the open group alike. From [tab1], [doc, tab2] and the open [tab3]
  // there remains [doc], and steps left without actions disappear.
  undo.removeAllActions(&tab);
  vqTurnEventLoop();
  EXPECT_EQ(undo.undoCount(), 1); // the tab-only steps are gone entirely
  undo.undo();
  EXPECT_EQ(ran, QStringList({"doc"}));
  EXPECT_FALSE(undo.canUndo());
}

TEST(VQUndoManagerTest, ActionOfDestroyedTargetIsSkipped) {
  VQUndoManager undo;
  auto target = std::make_unique<QObject>();
  int ran = 0;
  undo.registerUndo(target.get(), [&] { ++ran; });
  vqTurnEventLoop();
  // The target dies after its step has been closed, so the step still exists when undo() reaches
  // it. The action captures nothing of the target, so ran would count it if it were run.
  target.reset();
  undo.undo();
  EXPECT_EQ(ran, 0);
}

TEST(VQUndoManagerTest, LevelsDropTheOldestStepsAndClearEmptiesBoth) {
  VQUndoManager undo;
  SnapshotHolder doc(undo);
  // Five changes register the snapshots v0, a, b, c and d; with a limit of 3 the oldest two go.
  // Undoing through d, c and b therefore ends at "b", not at "v0".
  undo.setLevelsOfUndo(3);
  for (QString v : {"a", "b", "c", "d", "e"}) {
    doc.change(v);
    vqTurnEventLoop();
  }
  EXPECT_EQ(undo.undoCount(), 3);
  while (undo.canUndo())
    undo.undo();
  EXPECT_EQ(*doc.value, "b");
  EXPECT_EQ(undo.redoCount(), 3);

  // The undo stack is already empty here, but three steps wait for redo, so this shows that the
  // redo side is cleared too.
  undo.removeAllActions();
  EXPECT_FALSE(undo.canUndo());
  EXPECT_FALSE(undo.canRedo());
}

} // namespace
