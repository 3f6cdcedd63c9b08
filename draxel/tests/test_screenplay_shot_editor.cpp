// The shots mode: the breakdown column's gestures and placement, and the shot
// editor turning them into story edits on a real editor window, each one
// undo step.

#include "screenplay_test_support.h"

#include "kit/VQNotificationNames.h"
#include "kit/VQUndoManager.h"
#include "library/VQTagNode.h"
#include "screenplay_editor/VQScreenplayBreakdownView.h"
#include "screenplay_editor/VQScreenplayOutlineModel.h"
#include "screenplay_editor/VQScreenplayShotEditorViewController.h"
#include "screenplay_editor/VQScreenplayShotInfoPopover.h"
#include "screenplay_editor/VQScreenplayTextView.h"
#include "ui/VQSegmentedControl.h"

#include "ui/VQOutlineView.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_screenplay.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {
void mouse(QWidget *widget, QEvent::Type type, double y, double x = 40) {
  const QPointF at(x, y);
  QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

void drag(QWidget *widget, double from, double to, double x = 40) {
  mouse(widget, QEvent::MouseButtonPress, from, x);
  mouse(widget, QEvent::MouseMove, (from + to) / 2, x);
  mouse(widget, QEvent::MouseMove, to, x);
  mouse(widget, QEvent::MouseButtonRelease, to, x);
}

void click(QWidget *widget, QPointF at) { drag(widget, at.y(), at.y(), at.x()); }

void key(QWidget *widget, Qt::Key k) {
  QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// Records what the column reports.
struct RecordingDelegate : VQScreenplayBreakdownViewDelegate {
  QList<VQScreenplaySegmentPtr> added, edited, removed;
  int hideRequests = 0;
  void breakdownViewDidAddSegment(VQScreenplayBreakdownView *, const VQScreenplaySegmentPtr &s) override { added << s; }
  void breakdownViewDidEditSegment(VQScreenplayBreakdownView *, const VQScreenplaySegmentPtr &s) override { edited << s; }
  void breakdownViewDidRemoveSegments(VQScreenplayBreakdownView *, const QList<VQScreenplaySegmentPtr> &s) override {
    removed << s;
  }
  void breakdownViewWantsToHideShotInfoPopover(VQScreenplayBreakdownView *) override { ++hideRequests; }
};

struct Column {
  QWidget host;
  VQScreenplayBreakdownView *view = new VQScreenplayBreakdownView(&host);
  VQScreenplayShotInfoPopover *popover = new VQScreenplayShotInfoPopover(&host);
  RecordingDelegate delegate;
  Column() {
    host.resize(600, 800);
    view->setGeometry(0, 0, 400, 800);
    view->delegate = &delegate;
    view->shotInfoPopover = popover;
    host.show();
  }
  // A mark of shot number `shot`: the same number, the same asset handle.
  VQScreenplaySegmentPtr segment(double start, double length, int shot) {
    vq_sptr<zi_handle> &handle = handles[shot];
    if (!handle) handle = zi_handle::create();
    return VQScreenplaySegment::screenplaySegmentWithStart(
        start, length, {{"handle", VQVariantFromObject(VQObject::newWithObject(handle))}, {"prefix", QStringLiteral("A")}});
  }
  QHash<int, vq_sptr<zi_handle>> handles;
};

TEST(ShotBreakdownColumn, MarksStandInColumnsRightOfEveryMarkTheyWouldTouch) {
  Column c;
  // start, length -> x of the mark
  const struct {
    double start, length;
    int x;
  } marks[] = {{100, 40, 75}, {100, 40, 105}, {100, 40, 135},
               // frame top 9 below the three frames' bottom: too close to each
               {164, 20, 165},
               {300, 20, 75},
               // 9 below the mark at x 75 moves right; 10 below stays there
               {344, 20, 105},
               {345, 20, 75}};
  QList<VQScreenplaySegmentPtr> segments;
  for (int i = 0; i < int(std::size(marks)); ++i) segments << c.segment(marks[i].start, marks[i].length, i);
  c.view->setSegments(segments);
  for (int i = 0; i < int(std::size(marks)); ++i) {
    ASSERT_TRUE(segments[i]->view());
    EXPECT_EQ(segments[i]->view()->x(), marks[i].x) << i;
    EXPECT_EQ(segments[i]->view()->y(), int(marks[i].start) - 15) << i;
    EXPECT_EQ(segments[i]->view()->width(), 30);
  }

  // The same shots under new segment objects keep their places; a segment
  // passed again as itself is placed afresh.
  QList<VQScreenplaySegmentPtr> again;
  for (int i = 0; i < int(std::size(marks)); ++i) again << c.segment(marks[i].start + 200, marks[i].length, i);
  QPointer<VQScreenplayShotSegmentView> kept = segments[1]->view();
  c.view->setSegments(again);
  EXPECT_EQ(again[1]->view(), kept.data());
  EXPECT_EQ(again[1]->view()->x(), 105);
  EXPECT_EQ(again[1]->view()->y(), 300 - 15) << "a changed extent moves the mark, not its column";
  EXPECT_EQ(segments[1]->view(), nullptr);
}

TEST(ShotBreakdownColumn, AShorterListLeavesNoStaleMarkOnScreen) {
  Column c;
  const auto visibleMarks = [&] {
    int shown = 0;
    for (auto *view : c.view->findChildren<VQScreenplayShotSegmentView *>())
      shown += view->isVisible() ? 1 : 0;
    return shown;
  };
  QList<VQScreenplaySegmentPtr> three;
  for (int i = 0; i < 3; ++i) three << c.segment(100 + 100 * i, 40, i);
  c.view->setSegments(three);
  EXPECT_EQ(visibleMarks(), 3);
  // Emptied and refilled in one turn, as a relayout does: the marks come back.
  c.view->setSegments({});
  QList<VQScreenplaySegmentPtr> again;
  for (int i = 0; i < 3; ++i) again << c.segment(100 + 100 * i, 40, i);
  c.view->setSegments(again);
  QApplication::processEvents();
  EXPECT_EQ(visibleMarks(), 3);
  for (const VQScreenplaySegmentPtr &s : again) {
    ASSERT_TRUE(s->view());
    EXPECT_TRUE(s->view()->isVisible());
    EXPECT_EQ(s->view()->y(), int(s->start) - 15);
  }
  // One shot left: the other marks are gone once the event loop runs.
  c.view->setSegments({c.segment(500, 40, 7)});
  QApplication::processEvents();
  EXPECT_EQ(visibleMarks(), 1);
  EXPECT_EQ(c.view->segments().first()->view()->y(), 485);
}

TEST(ShotBreakdownColumn, DragsDrawShotsClicksSelectAndHandlesMoveOneEnd) {
  Column c;
  // A drag of 12 points is a click; 13 draws, downwards and upwards alike.
  drag(c.view, 200, 212);
  EXPECT_TRUE(c.delegate.added.isEmpty());
  drag(c.view, 200, 213);
  drag(c.view, 300, 250);
  ASSERT_EQ(c.delegate.added.size(), 2);
  EXPECT_EQ(c.delegate.added[0]->start, 200);
  EXPECT_EQ(c.delegate.added[0]->length, 13);
  EXPECT_EQ(c.delegate.added[1]->start, 250);
  EXPECT_EQ(c.delegate.added[1]->length, 50);
  EXPECT_TRUE(c.delegate.added[0]->info.isEmpty());
  EXPECT_TRUE(c.view->segments().isEmpty()) << "the column keeps no drawn shot";

  const VQScreenplaySegmentPtr shot = c.segment(100, 100, 1);
  c.view->setSegments({shot});
  const QRect frame = shot->view()->geometry(); // {75, 85, 30, 115}
  const QPointF bracket(frame.center().x(), frame.center().y()), label(frame.x() + 5, frame.y() + 5);

  // Top handle dragged down: the bottom stays; past the bottom the mark turns over.
  const struct {
    double pressY, releaseY, start, length;
  } edits[] = {{102, 140, 140, 60}, {102, 230, 200, 30}, {196, 260, 100, 160}, {196, 60, 60, 40}};
  for (const auto &e : edits) {
    c.delegate.edited.clear();
    drag(c.view, e.pressY, e.releaseY, bracket.x());
    ASSERT_EQ(c.delegate.edited.size(), 1) << e.pressY << " to " << e.releaseY;
    EXPECT_EQ(c.delegate.edited[0]->start, e.start);
    EXPECT_EQ(c.delegate.edited[0]->length, e.length);
    EXPECT_EQ(c.delegate.edited[0]->info, shot->info);
    EXPECT_EQ(shot->view()->geometry(), frame) << "an edit not taken snaps back";
  }

  NoteRecorder notes(c.view, {VQScreenplayBreakdownViewSelectionDidChange});
  // Label of an unselected mark: selected, announced, popover open.
  click(c.view, label);
  EXPECT_TRUE(shot->isSelected());
  EXPECT_EQ(notes.notes.size(), 1);
  EXPECT_TRUE(c.popover->isVisible());
  EXPECT_EQ(c.popover->representedSegment(), shot);
  // Label of a selected mark: deselected, popover (reopened) still shown.
  click(c.view, label);
  EXPECT_FALSE(shot->isSelected());
  EXPECT_TRUE(c.popover->isVisible());
  EXPECT_EQ(notes.notes.size(), 1);
  // Bracket of a selected mark: deselected, popover closed after the delegate heard.
  click(c.view, bracket);
  EXPECT_TRUE(shot->isSelected());
  const int hides = c.delegate.hideRequests;
  click(c.view, bracket);
  EXPECT_FALSE(shot->isSelected());
  EXPECT_FALSE(c.popover->isVisible());
  EXPECT_GE(c.delegate.hideRequests, hides);

  // Delete keys: nothing without a selection, the selected shot with one.
  key(c.view, Qt::Key_Backspace);
  EXPECT_TRUE(c.delegate.removed.isEmpty());
  c.view->selectSegment(shot);
  key(c.view, Qt::Key_Delete);
  ASSERT_EQ(c.delegate.removed.size(), 1);
  EXPECT_EQ(c.delegate.removed[0], shot);
  // A click outside every mark deselects all.
  click(c.view, QPointF(300, 500));
  EXPECT_FALSE(shot->isSelected());
}

TEST(ShotBreakdownColumn, NewShotLabelsCountTheShotsInBaseTwentySix) {
  const vq_sptr<zi_group> shotGroup = zi_group::create(zi_group::kLevelShot());
  const auto parent = std::make_shared<VQScreenplayNode>(zi_handle::create(), zi_group::create(zi_group::kLevelScene()), nullptr);
  const struct {
    int shots;
    const char *label;
  } cases[] = {{0, "A"}, {1, "B"}, {25, "Z"}, {26, "BA"}, {27, "BB"}, {52, "CA"}};
  int made = 0;
  for (const auto &c : cases) {
    for (; made < c.shots; ++made)
      parent->insertChild(std::make_shared<VQScreenplayNode>(zi_handle::create(), shotGroup, nullptr), made);
    EXPECT_EQ(VQScreenplayShotEditorViewController::labelForChildShot(*parent), QString::fromLatin1(c.label)) << c.shots;
  }
}

// The story of ScreenplayStoryProject in the shots mode of a shown window.
struct ShotsProject : ScreenplayStoryProject {
  VQScreenplayShotEditorViewController *shots = editor->shotEditorViewController();
  VQScreenplayBreakdownView *column = shots->breakdownView();
  ShotsProject() {
    window->window()->resize(1300, 900);
    window->window()->show();
    editor->switchEditMode(VQScreenplayEditorViewController::ShotsMode);
    settle();
  }
  int position(const VQScreenplayNodePtr &n) const { return shots->textRangeForNode(n.get()).location; }
  // Top and bottom of the line holding a text position, in the column's coordinates.
  QRectF line(int at) const {
    QTextDocument *document = view->document();
    const QTextBlock block = document->findBlock(at);
    const QRectF box = document->documentLayout()->blockBoundingRect(block);
    const QTextLine l = block.layout()->lineForTextPosition(at - block.position());
    return QRectF(box.left(), box.top() + l.y(), box.width(), l.height());
  }
  vq_sptr<zi_dict> data(const VQScreenplayNodePtr &n) const {
    const vq_sptr<zi_asset> asset = library()->_asset(n->handle());
    return vq_query<zi_dict>(asset->_meta()->_value_for_key(zi_screenplay::kScreenplayKey()));
  }
  static quint64 number(const vq_sptr<zi_dict> &d, const char *key) {
    quint64 n = 0;
    zi_value::copy_values(vq_query<zi_value>(d->_value_for_key(zi_string::create(key))).get(), vq_type_uint64, 0, &n, 1);
    return n;
  }
  VQScreenplaySegmentPtr mark(const QString &title) const {
    for (const VQScreenplaySegmentPtr &s : column->segments())
      if (s->title == title) return s;
    return nullptr;
  }
};

TEST(ScreenplayShotEditor, ADrawnShotIsNamedForItsSceneClippedToItsTextAndOneUndoStep) {
  ShotsProject p;
  const VQScreenplayNodePtr d = p.node("INT. D - DAY");
  const int at = p.position(d);
  const int length = p.shots->textRangeForNode(d.get()).length;
  ASSERT_GE(at, 0);
  const int before = p.project.doc->undoManager()->undoCount();
  // From the heading's line far past the text's end.
  const double top = p.line(at).top() + 1;
  drag(p.column, top, top + 2000);
  p.settle();
  ASSERT_EQ(p.childTitles("INT. D - DAY"), QStringList{"Shot 4A"});
  const VQScreenplayNodePtr shot = p.node("Shot 4A");
  const vq_sptr<zi_dict> data = p.data(shot);
  EXPECT_EQ(ShotsProject::number(data, "shot.bgn"), 0u);
  EXPECT_EQ(ShotsProject::number(data, "shot.end"), quint64(length)) << "clipped at the scene's end";
  EXPECT_EQ(VQQString(vq_query<zi_string>(data->_value_for_key(zi_string::create("shot.label")))), "A");
  double end = -1;
  zi_value::copy_values(vq_query<zi_value>(p.library()->_asset(shot->handle())->_meta()->_value_for_key(zi_string::create("end"))).get(),
                        vq_type_float64, 0, &end, 1);
  EXPECT_EQ(end, double(length / 20));
  // The mark is shown where the text is.
  const VQScreenplaySegmentPtr mark = p.mark("Shot 4A");
  ASSERT_TRUE(mark);
  EXPECT_DOUBLE_EQ(mark->start, p.line(at).top());
  EXPECT_DOUBLE_EQ(mark->start + mark->length, p.line(at + length - 1).bottom());
  EXPECT_EQ(mark->info.value("prefix").toString(), "A");
  EXPECT_EQ(p.project.doc->undoManager()->undoCount(), before + 1);
  p.undo();
  EXPECT_TRUE(p.childTitles("INT. D - DAY").isEmpty());
  EXPECT_FALSE(p.mark("Shot 4A"));

  // Below the last line nothing is added.
  drag(p.column, p.view->document()->size().height() + 50, p.view->document()->size().height() + 200);
  p.settle();
  EXPECT_EQ(p.project.doc->undoManager()->undoCount(), before);
}

TEST(ScreenplayShotEditor, TrailingBlankLinesBelongToTheNextNode) {
  ShotsProject p;
  const QList<VQScreenplayTextItem> items = p.text->textItems();
  int checked = 0;
  for (qsizetype i = 0; i + 1 < items.size(); ++i) {
    const VQScreenplayTextItem &item = items[i];
    qsizetype next = i + 1;
    while (next < items.size() && items[next].text.isEmpty()) ++next;
    if (!item.text.endsWith("\n\n") || next == items.size()) continue;
    const int end = item.position + int(item.text.size());
    // The scene's last line is its own; the blank line after it is the next node's.
    EXPECT_EQ(p.shots->nodeOffsetByWhitespaceAtCharIndex(end - 2), item.node);
    EXPECT_EQ(p.shots->nodeOffsetByWhitespaceAtCharIndex(end - 1), items[next].node);
    EXPECT_EQ(p.shots->nodeAtCharIndex(end - 1), item.node);
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(ScreenplayShotEditor, ResizesStayInTheParentAndRemovalKeepsTheAsset) {
  ShotsProject p;
  const VQScreenplayNodePtr a = p.node("INT. A - DAY"), b = p.node("INT. B - DAY");
  // Give Shot 1A a range: the heading line of scene A.
  const int at = p.position(a);
  drag(p.column, p.line(at).top() + 1, p.line(at).bottom() + 20);
  p.settle();
  ASSERT_EQ(p.childTitles("INT. A - DAY").size(), 2);
  const VQScreenplaySegmentPtr drawn = p.mark("Shot 1B");
  ASSERT_TRUE(drawn && drawn->view());
  const QRect frame = drawn->view()->geometry();
  const double bottomHandle = frame.bottom() - 4, x = frame.center().x();

  // Into the next scene: refused, the mark snaps back, nothing posted.
  NoteRecorder notes(p.shots, {VQMultipleAssetsDidChangeNotification});
  drag(p.column, bottomHandle, p.line(p.position(b) + 1).bottom() - 1, x);
  p.settle();
  EXPECT_TRUE(notes.notes.isEmpty());
  EXPECT_EQ(drawn->view()->geometry(), frame);

  // Within the scene: the range counts from the scene's own text.
  const int alpha = p.position(a) + int(a->text().indexOf("Alpha"));
  drag(p.column, bottomHandle, p.line(alpha).bottom() - 1, x);
  p.settle();
  ASSERT_EQ(notes.notes.size(), 1);
  const VQScreenplayNodePtr shot = p.node("Shot 1B");
  EXPECT_EQ(ShotsProject::number(p.data(shot), "shot.bgn"), 0u);
  EXPECT_EQ(ShotsProject::number(p.data(shot), "shot.end"), quint64(a->text().indexOf("Alpha")));

  // Removal cuts the link only; the next shot gets a fresh handle under the same name.
  const vq_sptr<zi_handle> removedHandle = shot->handle();
  ASSERT_TRUE(p.mark("Shot 1B"));
  p.column->selectSegment(p.mark("Shot 1B"));
  ASSERT_TRUE(p.column->selectedSegment());
  p.column->setFocus();
  key(p.column, Qt::Key_Backspace);
  p.settle();
  EXPECT_EQ(notes.notes.size(), 2);
  EXPECT_EQ(p.childTitles("INT. A - DAY"), QStringList{"Shot 1A"});
  EXPECT_TRUE(p.library()->_asset(removedHandle));
  drag(p.column, p.line(at).top() + 1, p.line(at).bottom() + 20);
  p.settle();
  const VQScreenplayNodePtr again = p.node("Shot 1B");
  ASSERT_TRUE(again);
  EXPECT_NE(again->handle()->_compare(removedHandle), 0);
  EXPECT_TRUE(p.library()->_asset(removedHandle));
}

TEST(ScreenplayShotEditor, CameraEditsUnlinkTheOldValueAndSelectionFollowsTheOutline) {
  ShotsProject p;
  const VQScreenplayNodePtr shot = p.node("Shot 1A");
  QStringList unlinked;
  const auto realUnlink = p.shots->unLinkTags;
  p.shots->unLinkTags = [&](const QStringList &names) {
    unlinked << names;
    realUnlink(names);
  };
  // One shot selected in the outline: its mark selected, its popover shown.
  p.select({"Shot 1A"});
  const VQScreenplaySegmentPtr mark = p.mark("Shot 1A");
  ASSERT_TRUE(mark);
  EXPECT_TRUE(mark->isSelected());
  VQScreenplayShotInfoPopover *popover = p.shots->shotInfoPopover();
  EXPECT_TRUE(popover->isVisible());
  EXPECT_EQ(popover->representedSegment(), mark);

  NoteRecorder notes(p.shots, {VQMultipleAssetsDidChangeNotification});
  const auto choose = [&](const QString &framing) {
    popover->framingField->setCurrentText(framing);
    emit popover->framingField->textActivated(framing);
    p.settle();
  };
  choose("Wide");
  ASSERT_EQ(notes.notes.size(), 1);
  EXPECT_EQ(VQQString(vq_query<zi_string>(p.data(p.node("Shot 1A"))->_value_for_key(zi_string::create("shot.framing")))),
            "Wide");
  EXPECT_TRUE(unlinked.isEmpty()) << "no earlier value";
  p.select({"Shot 1A"});
  choose("Close-Up");
  EXPECT_EQ(notes.notes.size(), 2);
  EXPECT_EQ(unlinked, QStringList{"Wide"});
  p.select({"Shot 1A"});
  choose("Close-Up");
  EXPECT_EQ(notes.notes.size(), 2) << "the same value sends nothing";

  // A scene selected: no mark; the popover stays until the column closes it.
  p.select({"INT. B - DAY"});
  EXPECT_FALSE(p.column->selectedSegment());
  (void)shot;
}

TEST(ScreenplayShotEditor, ADescriptionEditIsOneStepOfItsOwnWithNoTagDeletion) {
  ShotsProject p;
  p.select({"Shot 1A"});
  VQScreenplayShotInfoPopover *popover = p.shots->shotInfoPopover();
  ASSERT_TRUE(popover->representedSegment());
  VQUndoManager *undo = p.project.doc->undoManager();
  const int before = undo->undoCount();
  popover->descriptionField->setText("Slow push in");
  emit popover->descriptionField->editingFinished();
  p.settle();
  EXPECT_EQ(undo->undoCount(), before + 1);
  EXPECT_NE(undo->undoActionName(), "Delete Tags");
  // Deleting names that are no tags is no edit either.
  p.project.doc->removeNamedTags({});
  p.project.doc->removeNamedTags({"NOBODY AT ALL"});
  endEvent();
  EXPECT_EQ(undo->undoCount(), before + 1);
  p.undo();
  EXPECT_FALSE(p.data(p.node("Shot 1A"))->_value_for_key(zi_string::create("description")));
}

TEST(ScreenplayShotEditor, DrawingAShotLeavesTheTextWhereItWasRead) {
  // Whether nothing or a scene was selected before, the drawn shot is
  // selected after the change, and the text does not scroll.
  const QStringList selections[] = {{}, {"INT. B - DAY"}};
  for (const QStringList &selected : selections) {
    ShotsProject p;
    p.window->window()->resize(1300, 250);
    p.settle();
    p.select(selected);
    QScrollBar *bar = p.view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    const int scrolled = bar->value();
    const int at = p.position(p.node("INT. D - DAY"));
    drag(p.column, p.line(at).top() + 1, p.line(at).bottom() + 20);
    p.settle();
    ASSERT_EQ(p.childTitles("INT. D - DAY"), QStringList{"Shot 4A"}) << selected.join(",").toStdString();
    EXPECT_EQ(bar->value(), scrolled) << selected.join(",").toStdString();
    EXPECT_EQ(p.column->y(), -scrolled);
    // The new shot is the selection, in the outline and in the column.
    EXPECT_EQ(p.editor->selectedObjects(), QList<VQScreenplayNodePtr>{p.node("Shot 4A")}) << selected.join(",").toStdString();
    ASSERT_TRUE(p.mark("Shot 4A"));
    EXPECT_TRUE(p.mark("Shot 4A")->isSelected());
    EXPECT_EQ(p.column->selectedSegment(), p.mark("Shot 4A"));
  }
}

TEST(ScreenplayShotEditor, TheOutlineSelectionSelectsExactlyTheShotsMarks) {
  ShotsProject p;
  const int at = p.position(p.node("INT. B - DAY"));
  drag(p.column, p.line(at).top() + 1, p.line(at).bottom() + 20);
  p.settle();
  ASSERT_TRUE(p.mark("Shot 1A") && p.mark("Shot 2A"));
  VQScreenplayShotInfoPopover *popover = p.shots->shotInfoPopover();
  const struct {
    QStringList outline, marks;
    bool popover;
  } cases[] = {
      // Chosen one row after the other, as a user extends a selection.
      {{"Shot 1A", "Shot 2A"}, {"Shot 1A", "Shot 2A"}, false},
      // A scene selected after two marks: none stays selected.
      {{"INT. B - DAY"}, {}, false},
      {{"Shot 2A"}, {"Shot 2A"}, true},
      {{"INT. A - DAY", "Shot 1A"}, {"Shot 1A"}, true},
  };
  for (const auto &c : cases) {
    p.select(c.outline);
    QStringList selected;
    for (const VQScreenplaySegmentPtr &s : p.column->segments())
      if (s->isSelected()) selected << s->title;
    EXPECT_EQ(selected, c.marks) << c.outline.join(",").toStdString();
    EXPECT_EQ(popover->isVisible(), c.popover) << c.outline.join(",").toStdString();
    if (c.popover) {
      EXPECT_EQ(popover->representedSegment(), p.mark(c.marks.first()));
    }
  }
}

TEST(ScreenplayShotEditor, ANewShotLastsOneWholeSecondPerTwentyCharacters) {
  ShotsProject p;
  // Two more scenes whose texts are 45 and 19 characters long.
  p.editor->switchEditMode(VQScreenplayEditorViewController::TextMode);
  p.placeCaret(p.view->document()->characterCount() - 1);
  p.pasteText("\nINT. E - DAY\n\nThe rain stops on a tin roof.\n\nINT. F - DAY\n\nRun.\n");
  p.editor->switchEditMode(VQScreenplayEditorViewController::ShotsMode);
  p.settle();
  const struct {
    const char *scene;
    int characters;
    double end;
  } cases[] = {{"INT. E - DAY", 45, 2.0}, {"INT. F - DAY", 19, 0.0}};
  for (const auto &c : cases) {
    const VQScreenplayNodePtr scene = p.node(c.scene);
    ASSERT_TRUE(scene) << c.scene;
    const VQScreenplayTextRange range = p.shots->textRangeForNode(scene.get());
    ASSERT_EQ(range.length, c.characters) << c.scene;
    // From the heading past the scene's end: the whole text, clipped.
    drag(p.column, p.line(range.location).top() + 1, p.line(range.location + range.length - 1).bottom() + 40);
    p.settle();
    ASSERT_EQ(p.node(c.scene)->childNodes().size(), 1) << c.scene;
    const VQScreenplayNodePtr shot = p.node(c.scene)->childNodes().first();
    EXPECT_EQ(ShotsProject::number(p.data(shot), "shot.end") - ShotsProject::number(p.data(shot), "shot.bgn"),
              quint64(c.characters));
    double end = -1;
    zi_value::copy_values(
        vq_query<zi_value>(p.library()->_asset(shot->handle())->_meta()->_value_for_key(zi_string::create("end"))).get(),
        vq_type_float64, 0, &end, 1);
    EXPECT_EQ(end, c.end) << c.scene;
  }
}

TEST(ScreenplayShotEditor, AShotWithoutItsDataShowsTheDefaults) {
  const auto str = [](const char *text) { return zi_string::create(text); };
  const struct {
    const char *what;
    vq_sptr<zi_dict> meta;
    QString title;
  } cases[] = {
      {"no metadata", nullptr, "TMP"},
      {"no name, no screenplay data", vq_dict_of({{str("rating"), str("0")}}), "TMP"},
      {"a name, empty screenplay data", vq_dict_of({{str("name"), str("Named")}, {zi_screenplay::kScreenplayKey(), vq_dict_of({})}}),
       "Named"},
  };
  for (const auto &c : cases) {
    ShotsProject p;
    const VQScreenplayNodePtr shot = p.node("Shot 1A");
    ASSERT_TRUE(shot);
    p.shots->updateLibrary({VQVariantFromObject(VQObject::newWithObject(
        zi_asset::create(shot->handle(), c.meta, vq_query<zi_instance>(shot->group()))))});
    p.settle();
    ASSERT_EQ(p.column->segments().size(), 1) << c.what;
    const VQScreenplaySegmentPtr mark = p.column->segments().first();
    EXPECT_EQ(mark->info.value("title").toString(), c.title) << c.what;
    EXPECT_EQ(mark->info.value("color").value<QColor>(), QColor(Qt::red)) << c.what;
    for (const char *field : {"shot.framing", "shot.movement", "shot.placement", "shot.lens"})
      EXPECT_EQ(mark->info.value(field).toString(), "None") << c.what << " " << field;
    EXPECT_EQ(mark->info.value("range").toList(), (QVariantList{0ull, 0ull})) << c.what;
    EXPECT_EQ(mark->info.value("prefix").toString(), "A") << c.what << ": the first shot of its scene, no label";
  }
}

TEST(ScreenplayShotEditor, MarksStandLeftOfTheTextHoweverManyColumnsTheyTake) {
  ShotsProject p;
  auto *view = qobject_cast<VQScreenplayTextView *>(p.view);
  ASSERT_TRUE(view);
  // The leftmost character of any line, in the text view's coordinates.
  const auto textLeft = [&] {
    QTextDocument *document = p.view->document();
    double left = 1e9;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
      const QRectF box = document->documentLayout()->blockBoundingRect(block);
      for (int i = 0; i < block.layout()->lineCount(); ++i)
        if (block.layout()->lineAt(i).naturalTextWidth() > 0) left = qMin(left, box.left() + block.layout()->lineAt(i).x());
    }
    return left + p.view->viewport()->x() - p.view->horizontalScrollBar()->value();
  };
  const auto marksRight = [&] {
    int right = 0;
    for (const VQScreenplaySegmentPtr &s : p.column->segments())
      if (s->view() && s->view()->isVisible()) right = qMax(right, s->view()->mapTo(p.view, QPoint(s->view()->width(), 0)).x());
    return right;
  };
  // Long lines above the scene, in a narrow window: the text rewraps as the inset grows.
  p.editor->switchEditMode(VQScreenplayEditorViewController::TextMode);
  p.placeCaret(p.position(p.node("INT. B - DAY")) - 1);
  p.pasteText(QStringLiteral("\nThe rain keeps falling on the long platform while the night train waits. ").repeated(3) + "\n");
  p.editor->switchEditMode(VQScreenplayEditorViewController::ShotsMode);
  const int at = p.position(p.node("INT. B - DAY"));
  p.window->window()->resize(800, 300);
  p.settle();
  QScrollBar *bar = p.view->verticalScrollBar();
  bar->setValue(int(p.line(at).top()) - 5);
  ASSERT_GT(bar->value(), 0);
  // Shots drawn over the same lines -> x of the newest mark.
  int insetOfOneColumn = 0;
  const struct {
    const char *shot;
    int x;
  } cases[] = {{"Shot 2A", 75}, {"Shot 2B", 105}, {"Shot 2C", 135}};
  for (const auto &c : cases) {
    const int top = p.view->document()->documentLayout()->hitTest(QPointF(0, bar->value() + 0.5), Qt::FuzzyHit);
    const double offset = p.line(top).top() - bar->value();
    drag(p.column, p.line(at).top() + 1, p.line(at).bottom() + 20);
    p.settle();
    EXPECT_NEAR(p.line(top).top() - bar->value(), offset, 1.0) << c.shot << ": the line read at the top moved";
    const VQScreenplaySegmentPtr mark = p.mark(c.shot);
    ASSERT_TRUE(mark && mark->view()) << c.shot;
    EXPECT_EQ(mark->view()->x(), c.x) << c.shot;
    // Marks placed again after the rewrap keep the new shot selected and shown.
    EXPECT_TRUE(mark->isSelected()) << c.shot;
    EXPECT_EQ(p.shots->shotInfoPopover()->representedSegment(), mark) << c.shot;
    EXPECT_TRUE(p.shots->shotInfoPopover()->isVisible()) << c.shot;
    EXPECT_LE(marksRight() + 4, textLeft()) << c.shot << ": a mark covers or touches the text";
    if (c.x == 75) insetOfOneColumn = view->leftInset();
    else EXPECT_EQ(view->leftInset(), insetOfOneColumn + c.x - 75) << c.shot << ": each column widens the inset by its step";
  }
  // The text mode has the page's inset again; the shots mode makes room once more.
  p.editor->switchEditMode(VQScreenplayEditorViewController::TextMode);
  p.settle();
  EXPECT_EQ(view->leftInset(), VQScreenplayTextView::pageInsetX);
  p.editor->switchEditMode(VQScreenplayEditorViewController::ShotsMode);
  p.settle();
  EXPECT_LE(marksRight() + 4, textLeft());
  // Removing the shots narrows the inset back to one column's.
  for (const char *shot : {"Shot 2C", "Shot 2B"}) {
    p.column->selectSegment(p.mark(shot));
    p.column->setFocus();
    key(p.column, Qt::Key_Backspace);
    p.settle();
  }
  EXPECT_EQ(view->leftInset(), insetOfOneColumn);
  EXPECT_LE(marksRight() + 4, textLeft());
}

// The rectangles of the text's lines with characters, in global coordinates.
QList<QRect> textLineRects(QTextEdit *view) {
  QList<QRect> rects;
  QTextDocument *document = view->document();
  const QPoint scrolled(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    const QPointF origin = document->documentLayout()->blockBoundingRect(block).topLeft();
    for (int i = 0; i < block.layout()->lineCount(); ++i) {
      const QTextLine line = block.layout()->lineAt(i);
      if (line.naturalTextWidth() <= 0) continue;
      const QRect inView = line.naturalTextRect().translated(origin).toAlignedRect().translated(-scrolled);
      rects << QRect(view->viewport()->mapToGlobal(inView.topLeft()), inView.size());
    }
  }
  return rects;
}

TEST(ScreenplayShotEditor, AnOpenShotCardNeverCoversTheText) {
  ScreenplayStoryProject p;
  p.window->window()->resize(1000, 700);
  p.window->window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(p.window->window()));
  // Into the shots mode through the mode control, as the writer gets there.
  VQSegmentedControl *modes = p.editor->editModeControl();
  const VQSegmentedControl::Span shots = modes->segmentSpans().at(1);
  QTest::mouseClick(modes, Qt::LeftButton, {}, QPoint(int(shots.x + shots.width / 2), modes->height() / 2));
  p.settle();
  VQScreenplayBreakdownView *column = p.editor->shotEditorViewController()->breakdownView();
  VQScreenplayShotInfoPopover *card = p.editor->shotEditorViewController()->shotInfoPopover();
  auto *view = qobject_cast<VQScreenplayTextView *>(p.view);
  ASSERT_TRUE(column->isVisible() && view);
  // A second shot over the first one's lines stands in the next column of marks.
  const VQScreenplaySegmentPtr first = column->segments().value(0);
  ASSERT_TRUE(first && first->view());
  drag(column, first->start + 1, first->start + qMax(first->length, 60.0));
  p.settle();
  ASSERT_EQ(column->segments().size(), 2);
  // The new shot's card is open already: the text keeps this inset from now on.
  const int insetWithCardRoom = view->leftInset();

  for (const char *shot : {"Shot 1A", "Shot 1B"}) {
    VQScreenplaySegmentPtr mark;
    for (const VQScreenplaySegmentPtr &s : column->segments())
      if (s->title == shot) mark = s;
    ASSERT_TRUE(mark && mark->view()) << shot;
    const QRect label = mark->view()->titleRect().translated(mark->view()->pos());
    QTest::mouseClick(column, Qt::LeftButton, {}, label.center());
    p.settle();
    ASSERT_TRUE(card->isVisible()) << shot;
    ASSERT_EQ(card->representedSegment()->title, shot);
    const QRect cardRect(card->mapToGlobal(QPoint()), card->size());
    const QRect labelRect(mark->view()->mapToGlobal(mark->view()->titleRect().topLeft()), label.size());
    EXPECT_GE(cardRect.left(), labelRect.right()) << shot << ": the card stands right of its label";
    for (const QRect &line : textLineRects(p.view))
      EXPECT_FALSE(cardRect.intersects(line)) << shot << ": the card covers a line at y " << line.y();
    // Opened and closed (a click beside the marks), the card never moves the text.
    EXPECT_EQ(view->leftInset(), insetWithCardRoom) << shot;
    QTest::mouseClick(column, Qt::LeftButton, {}, QPoint(20, label.center().y()));
    p.settle();
    EXPECT_FALSE(card->isVisible()) << shot;
    EXPECT_EQ(view->leftInset(), insetWithCardRoom) << shot;
  }
}

TEST(ScreenplayShotEditor, AShotChosenInTheOutlineIsShownAtItsMarkBesideTheText) {
  const QString kShotTitle = QStringLiteral("Shot 1A");
  ShotsProject p;
  QScrollBar *bar = p.view->verticalScrollBar();
  p.window->window()->resize(1300, 500);
  p.settle();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  // A real click on the shot's row in the outline.
  VQOutlineView *outline = p.editor->outlineView();
  outline->expandAll();
  const QModelIndex row = p.editor->outlineModel()->indexForNode(p.node(kShotTitle).get());
  ASSERT_TRUE(row.isValid());
  outline->scrollTo(row);
  QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(row).center());
  p.settle();

  const VQScreenplaySegmentPtr mark = p.mark(kShotTitle);
  ASSERT_TRUE(mark && mark->view());
  VQScreenplayShotInfoPopover *popover = p.shots->shotInfoPopover();
  ASSERT_TRUE(popover->isVisible());
  // The mark, label and all, is in sight, and the panel stands at its label.
  const QRect label = mark->view()->geometry();
  EXPECT_GE(label.top(), bar->value());
  EXPECT_LE(label.top() + 15, bar->value() + p.view->viewport()->height());
  // Beside its label, inside the column's window onto the text, whatever the scroll.
  const auto placedAtLabel = [&] {
    const int centre = mark->view()->mapTo(popover->parentWidget(), QPoint(0, 7)).y();
    const int area = popover->parentWidget()->height();
    return popover->y() == qBound(0, centre - popover->height() / 2, area - popover->height()) &&
           popover->x() > mark->view()->mapTo(popover->parentWidget(), QPoint(29, 0)).x();
  };
  EXPECT_TRUE(placedAtLabel());
  for (int step : {-20, 10}) {
    bar->setValue(bar->value() + step);
    p.settle();
    EXPECT_TRUE(placedAtLabel()) << step;
  }
  // The column is painted as a band beside the text.
  const QImage column = p.column->grab().toImage();
  const int y = -p.column->y() + 5;
  EXPECT_NE(column.pixelColor(int(p.column->leftSpacing) - 3, y), column.pixelColor(int(p.column->leftSpacing) - 12, y));
}

TEST(ScreenplayShotEditor, TheColumnMovesWithTheScrollBarAndLeavesWithTheMode) {
  ShotsProject p;
  QScrollBar *bar = p.view->verticalScrollBar();
  p.window->window()->resize(1300, 250);
  p.settle();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  EXPECT_EQ(p.column->y(), -bar->value());
  EXPECT_TRUE(p.column->isVisible());
  // The wheel over the column scrolls the text.
  const QPointF at(40, -p.column->y() + 20);
  QWheelEvent wheel(at, p.column->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(p.column, &wheel);
  EXPECT_LT(bar->value(), bar->maximum());
  EXPECT_EQ(p.column->y(), -bar->value());
  p.editor->switchEditMode(VQScreenplayEditorViewController::TextMode);
  EXPECT_FALSE(p.column->isVisible());
}
} // namespace
