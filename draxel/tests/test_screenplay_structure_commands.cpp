// The screenplay editor's structure commands: when each is enabled, where the
// added parents, siblings and children go and what they are called, regrouping
// into a new sequence, removal with its alerts, and one undo step each.

#include "screenplay_test_support.h"

#include "kit/VQNotificationNames.h"
#include "screenplay_editor/VQScreenplayEditorMenus.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace {
// Each test builds a fresh ScreenplayStoryProject, selects rows by title, and runs or validates
// commands on its editor. Results are read back as child titles, node levels, change notifications
// and recorded alerts. The larger tests walk a table of cases, so a new rule is usually covered by
// one more row. Where a command edits the outline, settle comes before the result is read, and the
// insertion and grouping tests then undo once and expect the old child order back.
const QString kStructShow = QString();
const QString kStructActOne = QStringLiteral("Act One"), kStructActTwo = QStringLiteral("Act Two");
// The expectations rely on this layout: Act One holds A, B and C in that order, Shot 1A sits in A,
// and Act Two holds only D.
const QString kStructA = QStringLiteral("INT. A - DAY"), kStructB = QStringLiteral("INT. B - DAY"), kStructC = QStringLiteral("INT. C - DAY"),
              kStructD = QStringLiteral("INT. D - DAY"), kStructShot = QStringLiteral("Shot 1A");
// New scenes get this title whichever command makes them, while most other new nodes are called
// "New" plus a level name.
const QString kNewScene = QStringLiteral("INT. LOCATION - TIME");

TEST(ScreenplayStructureCommands, CommandsAreEnabledOnlyWhereTheyHaveAContainer) {
  ScreenplayStoryProject p;
  // Grouping needs one shared parent: A and C are both in Act One, so newSequenceFromSelection: is
  // enabled for them, but A and D lie in different acts, so it is not. Adding a shot to scene B
  // depends on the edit mode instead, which is why that pair of rows differs only in shots.
  const struct {
    QStringList selection;
    const char *clicked; // nullptr: no clicked row
    bool shots;
    const char *action;
    bool enabled;
  } cases[] = {
      {{}, nullptr, false, "addParent:", false},
      {{}, nullptr, false, "addSibling:", true},
      {{}, nullptr, false, "addChild:", false},
      {{}, nullptr, false, "newSequenceFromSelection:", false},
      {{}, nullptr, false, "removeLevel:", false},
      {{}, nullptr, false, "renameOutlineViewItem:", false},
      {{}, nullptr, false, "addStoryGroup:", false},
      {{}, nullptr, false, "syncTimeline:", true},
      {{kStructShow}, nullptr, false, "addParent:", false},
      {{kStructShow}, nullptr, false, "addSibling:", false},
      {{kStructShow}, nullptr, false, "addChild:", true},
      {{kStructShow}, nullptr, false, "newSequenceFromSelection:", false},
      {{kStructShow}, nullptr, false, "removeLevel:", true},
      {{kStructShow}, nullptr, false, "addStoryGroup:", true},
      {{kStructActOne}, nullptr, false, "addParent:", true},
      {{kStructActOne}, nullptr, false, "addSibling:", true},
      {{kStructActOne}, nullptr, false, "newSequenceFromSelection:", true},
      {{kStructActOne}, nullptr, false, "addScene:", true},
      {{kStructA, kStructC}, nullptr, false, "newSequenceFromSelection:", true},
      {{kStructA, kStructD}, nullptr, false, "newSequenceFromSelection:", false},
      {{kStructB}, nullptr, false, "addShot:", false},
      {{kStructB}, nullptr, true, "addShot:", true},
      {{kStructB}, nullptr, false, "addStoryGroup:", false},
      {{kStructShot}, nullptr, true, "newSequenceFromSelection:", false},
      {{kStructShot}, nullptr, true, "addShot:", true},
      {{kStructShot}, nullptr, true, "addScene:", false},
      // A clicked row goes before the selection.
      {{kStructB}, "Act Two", false, "addStoryGroup:", true},
      {{kStructB}, "", false, "newSequenceFromSelection:", false},
      {{kStructB}, "", false, "removeLevel:", true},
      {{kStructB}, "", false, "addSibling:", false},
  };
  // One project serves all the cases because validation only asks a question. Mode, selection and
  // clicked row are therefore set anew each time, so nothing carries over from the row before.
  for (const auto &c : cases) {
    p.editor->switchEditMode(c.shots ? VQScreenplayEditorViewController::ShotsMode
                                     : VQScreenplayEditorViewController::TextMode);
    p.select(c.selection);
    p.editor->clickedItem = c.clicked ? p.node(QString::fromUtf8(c.clicked)) : nullptr;
    EXPECT_EQ(p.editor->validateMenuItem(QString::fromLatin1(c.action)), c.enabled)
        << c.action << " on " << c.selection.join(", ").toStdString() << " clicked " << (c.clicked ? c.clicked : "-");
  }
  // The last cases leave a clicked row set, and it would outrank the empty selection used for the
  // menu check below.
  p.editor->clickedItem.reset();

  // The window's menu follows the same validation when it opens.
  QMenu menu;
  VQAddScreenplayCommands(&menu, p.editor, true);
  p.select({});
  // The menu is never really opened, so the signal is sent by hand to make the items refresh their
  // enabled state. Entries without a command action are skipped in the loop.
  emit menu.aboutToShow();
  for (QAction *item : menu.actions())
    if (const QString action = VQScreenplayCommandAction(item); !action.isEmpty())
      EXPECT_EQ(item->isEnabled(), p.editor->validateMenuItem(action)) << action.toStdString();
}

TEST(ScreenplayStructureCommands, ParentsSiblingsAndChildrenGoWhereTheTargetSays) {
  const QStringList levels{"Show", "Act", "Scene", "Shot"};
  const struct {
    // The member pointer is what gets called; the name beside it exists only for failure messages.
    void (VQScreenplayEditorViewController::*command)();
    const char *name;
    QString target; // "-": nothing selected
    // Names run from the top level down, and the target's depth picks one. A child of Act Two
    // takes the third name: "Scene" makes a scene, but with "Chapter" in that place it becomes a
    // story group titled "New Chapter".
    QStringList levelNames;
    QString container;
    // Position in the container after the insertion. A sibling of B, which is at 1 in Act One,
    // lands at 2 and pushes C to 3.
    int index;
    QString title, level;
  } cases[] = {
      {&VQScreenplayEditorViewController::addParent, "addParent", kStructActOne, levels, kStructShow, 1, "New Show", "Story Group"},
      // Below the top: right after the target's parent.
      {&VQScreenplayEditorViewController::addParent, "addParent", kStructB, levels, kStructShow, 1, "New Act", "Story Group"},
      {&VQScreenplayEditorViewController::addParent, "addParent", kStructShot, levels, kStructActOne, 1, kNewScene, "Scene"},
      {&VQScreenplayEditorViewController::addSibling, "addSibling", kStructB, levels, kStructActOne, 2, kNewScene, "Scene"},
      {&VQScreenplayEditorViewController::addSibling, "addSibling", kStructShot, levels, kStructA, 1, "New Shot", "Shot"},
      {&VQScreenplayEditorViewController::addSibling, "addSibling", kStructActTwo, levels, kStructShow, 2, "New Act", "Story Group"},
      {&VQScreenplayEditorViewController::addSibling, "addSibling", "-", levels, kStructShow, 1, "New Show", "Story Group"},
      {&VQScreenplayEditorViewController::addSibling, "addSibling", kStructActTwo, {}, kStructShow, 2, "New Story Group",
       "Story Group"},
      {&VQScreenplayEditorViewController::addChild, "addChild", kStructB, levels, kStructB, 0, "New Shot", "Shot"},
      {&VQScreenplayEditorViewController::addChild, "addChild", kStructShow, levels, kStructShow, 2, "Act", "Story Group"},
      {&VQScreenplayEditorViewController::addChild, "addChild", kStructActTwo, levels, kStructActTwo, 1, kNewScene, "Scene"},
      {&VQScreenplayEditorViewController::addChild, "addChild", kStructActTwo, {"Show", "Act", "Chapter", "Scene"}, kStructActTwo,
       1, "New Chapter", "Story Group"},
  };
  // A new project per case keeps the expected indexes independent of earlier insertions.
  for (const auto &c : cases) {
    ScreenplayStoryProject p;
    const std::string label = std::string(c.name) + " on " + c.target.toStdString();
    p.editor->setLevelNames(c.levelNames);
    p.select(c.target == QLatin1String("-") ? QStringList() : QStringList{c.target});
    // Selection, container and child titles are captured before the command runs, as the checks
    // below compare against the earlier state.
    const QList<VQScreenplayNodePtr> selected = p.editor->selectedObjects();
    const VQScreenplayNodePtr container = p.node(c.container);
    const QStringList before = p.childTitles(c.container);
    // Recording starts after the level names and selection are set, so the single notification
    // expected below belongs to the command alone.
    NoteRecorder changes(p.editor, {VQMultipleAssetsDidChangeNotification});
    (p.editor->*c.command)();
    p.settle();
    ASSERT_EQ(changes.notes.size(), 1) << label;
    // This must stop the test on failure, since the next line indexes into the children.
    ASSERT_EQ(container->childNodes().size(), before.size() + 1) << label;
    const VQScreenplayNodePtr added = container->childNodes()[c.index];
    EXPECT_EQ(added->title(), c.title) << label;
    EXPECT_EQ(added->level(), c.level) << label;
    // These three leave a selection alone.
    if (!selected.isEmpty()) EXPECT_EQ(p.editor->selectedObjects(), selected) << label;
    p.undo();
    EXPECT_EQ(p.childTitles(c.container), before) << label;
  }
}

TEST(ScreenplayStructureCommands, CommandsWithoutAContainerChangeNothing) {
  ScreenplayStoryProject p;
  NoteRecorder changes(p.editor, {VQMultipleAssetsDidChangeNotification});
  // The show has no parent, so there is nowhere to put a parent or sibling and nothing to regroup
  // it in.
  p.select({kStructShow});
  p.editor->addParent();
  p.editor->addSibling();
  p.editor->newSequenceFromSelection();
  // addSibling is left out of this half because it does work with nothing selected, adding to the
  // show.
  p.select({});
  p.editor->addParent();
  p.editor->addChild();
  p.editor->newSequenceFromSelection();
  p.editor->removeLevel();
  EXPECT_TRUE(changes.notes.isEmpty());
  EXPECT_TRUE(p.presenter.presenter.alerts.isEmpty());
}

TEST(ScreenplayStructureCommands, ANewSequenceTakesTheSelectedSiblingsInOrder) {
  ScreenplayStoryProject p;
  // A and C are not adjacent, with B between them. The new sequence takes A's place at the front,
  // B follows it, and one undo must put C back behind B.
  p.select({kStructA, kStructC});
  p.editor->newSequenceFromSelection();
  p.settle();
  EXPECT_EQ(p.childTitles(kStructActOne), QStringList({"New Sequence", kStructB}));
  EXPECT_EQ(p.childTitles("New Sequence"), QStringList({kStructA, kStructC}));
  // Unlike the add commands, grouping moves the selection, here to the new sequence.
  ASSERT_EQ(p.editor->selectedObjects().size(), 1);
  EXPECT_EQ(p.editor->selectedObjects().first()->title(), "New Sequence");
  p.undo();
  EXPECT_EQ(p.childTitles(kStructActOne), QStringList({kStructA, kStructB, kStructC}));
}

TEST(ScreenplayStructureCommands, RemovalAsksFirstUnlessOnlyShotsGo) {
  const struct {
    QStringList selection;
    const char *clicked;
    // FirstButton confirms the removal; 1 declines it, so that case expects nothing removed.
    int answer; // button; -1 when no alert is expected
    // Scenes alone get the short text. Once an act is included the longer warning appears, naming
    // the first selected row: B and Act Two together give "INT. B - DAY".
    QString informative;
    // Titles that must be gone afterwards. An empty list means the outline must keep its size.
    QStringList removed;
  } cases[] = {
      {{kStructShot}, nullptr, -1, {}, {kStructShot}},
      {{kStructB}, nullptr, VQAlertResponse::FirstButton, "This will also remove all associated text from your screenplay.",
       {kStructB}},
      {{kStructB, kStructActTwo}, nullptr, VQAlertResponse::FirstButton,
       "WARNING: This will also delete ALL content from INT. B - DAY in your screenplay and library (shots, media, "
       "timeline...)",
       {kStructB, kStructActTwo}},
      {{kStructActOne}, nullptr, 1,
       "WARNING: This will also delete ALL content from Act One in your screenplay and library (shots, media, "
       "timeline...)",
       {}},
      // A right click outside the selection acts on the clicked row alone.
      {{kStructB}, "INT. C - DAY", VQAlertResponse::FirstButton,
       "This will also remove all associated text from your screenplay.", {kStructC}},
      {{kStructB, kStructC}, "INT. C - DAY", VQAlertResponse::FirstButton,
       "This will also remove all associated text from your screenplay.", {kStructB, kStructC}},
  };
  for (const auto &c : cases) {
    ScreenplayStoryProject p;
    const std::string label = c.selection.join(", ").toStdString();
    p.editor->switchEditMode(VQScreenplayEditorViewController::ShotsMode);
    p.select(c.selection);
    p.editor->clickedItem = c.clicked ? p.node(QString::fromUtf8(c.clicked)) : nullptr;
    // The answer has to be queued before removeLevel, which is where the alert is raised.
    if (c.answer >= 0) p.presenter.presenter.answerAlertButton(c.answer);
    // Despite its name, this counts story groups and shots as well as scenes, so a declined
    // removal that lost a node of any of these levels would show up.
    const int scenes = int(p.nodesOfLevel("Scene").size() + p.nodesOfLevel("Story Group").size() +
                           p.nodesOfLevel("Shot").size());
    p.editor->removeLevel();
    p.editor->clickedItem.reset();
    p.settle();
    if (c.answer < 0) {
      EXPECT_TRUE(p.presenter.presenter.alerts.isEmpty()) << label;
    } else {
      // Stops here unless there is exactly one alert, because the checks below read the first
      // entry.
      ASSERT_EQ(p.presenter.presenter.alerts.size(), 1) << label;
      EXPECT_EQ(p.presenter.presenter.alerts[0].message, "Delete your selection?");
      EXPECT_EQ(p.presenter.presenter.alerts[0].informativeText, c.informative) << label;
    }
    for (const QString &title : c.removed) EXPECT_FALSE(p.node(title)) << label << " kept " << title.toStdString();
    if (c.removed.isEmpty())
      EXPECT_EQ(p.nodesOfLevel("Scene").size() + p.nodesOfLevel("Story Group").size() + p.nodesOfLevel("Shot").size(),
                scenes)
          << label;
  }
}
} // namespace
