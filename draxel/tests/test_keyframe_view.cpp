// The keyframe widget: click and menu choices, placing, sizes and hover;
// widened under the pointer in the project window, its arrows stay in sight
// at every width the splitter leaves the inspector.

#include "clip_view_test_support.h"
#include "document_test_support.h"
#include "inspector_test_support.h"
#include "param_ctrl_test_support.h"

#include "document/VQDocument.h"
#include "inspector/VQInspectorRowsView.h"
#include "inspector/VQInspectorTabBarView.h"
#include "inspector/VQInspectorViewController.h"
#include "inspector/VQKeyFrameView.h"
#include "inspector/VQParamMediator.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library/VQObject.h"
#include "shell/VQProjectWindow.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "timeline_model/VQTimelineModel.h"
#include "timeline_model/VQTrackModel.h"
#include "ui/VQButtons.h"
#include "ui/VQMenu.h"
#include "ui/VQTabView.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Compares the whole text exactly and returns null when no action bears it, so a caller checks the
// result before triggering it.
QAction *menuItem(VQKeyFrameView &view, const QString &title) {
  for (QAction *action : view.keyframeTypeMenu()->actions())
    if (action->text() == title)
      return action;
  return nullptr;
}

} // namespace

// Runs the two ways a user sets the interpolation, a short click and a menu choice, and checks
// both the value reached and what the handler was told.
TEST(KeyFrameWidget, ClickAddsOrTogglesAndMenuChooses) {
  auto host = vqMakeInspectorHost();
  QWidget placeholder(host.get());
  VQKeyFrameView view;
  view.addToView(&placeholder);
  QList<int> handled;
  // The value is read from the view while the handler runs, so the recorded list also shows that
  // the view has already changed when it calls out.
  view.keyFrameHandler = [&] { handled << view.interpolation(); };
  // From either state without a key a click gives linear (1); after that clicks alternate between
  // 1 and 2.
  const struct {
    int before, after;
  } clicks[] = {{VQNoAnimation, 1}, {VQNoKeyFrame, 1}, {1, 2}, {2, 1}};
  for (const auto &c : clicks) {
    // Setting the value from code must not reach the handler: four of these calls and four clicks
    // leave just four entries in the list.
    view.setInterpolation(c.before);
    // A real click: press and release before the hold delay.
    QTest::mouseClick(view.keyFramePopUp(), Qt::LeftButton);
    EXPECT_EQ(view.interpolation(), c.after) << c.before;
  }
  EXPECT_EQ(handled, (QList<int>{1, 1, 2, 1}));

  // Emptied so that the second list holds the menu choices alone.
  handled.clear();
  // The tags are the interpolation values themselves: choosing "Smooth" leaves the view at 2
  // whatever it held before, with no toggling.
  const struct {
    const char *title;
    int tag;
  } items[] = {{"No Animation", -99}, {"No Keyframe", 0}, {"Linear", 1}, {"Smooth", 2}};
  for (const auto &item : items) {
    QAction *action = menuItem(view, QString::fromLatin1(item.title));
    ASSERT_NE(action, nullptr);
    action->trigger();
    EXPECT_EQ(view.interpolation(), item.tag);
  }
  EXPECT_EQ(handled, (QList<int>{-99, 0, 1, 2}));
  EXPECT_EQ(view.keyframeTypeMenu()->title(), QStringLiteral("Keyframe"));
  view.interpolationChanged(&view); // not a menu item
  // Still the four entries from the menu: a sender that is no menu action is ignored and the
  // handler stays quiet.
  EXPECT_EQ(handled.size(), 4);
}

// Presses without releasing, so the menu can only come from the hold delay running out.
TEST(KeyFrameWidget, HoldingOpensTheMenu) {
  auto host = vqMakeInspectorHost();
  QWidget placeholder(host.get());
  VQKeyFrameView view;
  view.addToView(&placeholder);
  int handled = 0;
  view.keyFrameHandler = [&] { ++handled; };
  QTest::mousePress(view.keyFramePopUp(), Qt::LeftButton);
  // The wait runs the event loop, without which the hold delay could not end; three seconds is an
  // upper limit, not the delay itself.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.keyFramePopUp()->menuDisplayed; }, 3000));
  // Hidden before the button is let go, so the release goes to the widget's button with no menu
  // open.
  view.keyframeTypeMenu()->hide();
  QTest::mouseRelease(view.keyFramePopUp(), Qt::LeftButton);
  EXPECT_EQ(handled, 0); // the release after a hold is not a click
}

TEST(KeyFrameWidget, ToolTipsFollowTheInterpolation) {
  VQKeyFrameView view;
  // The value 7 is none of the menu's tags; it checks that an unknown interpolation does not keep
  // the tip of the case before it.
  const struct {
    int value;
    const char *tip;
  } cases[] = {
      {-99, "No Animation \nClick to add keyframe \nHold for menu"},
      {0, "No Keyframe \nClick to add keyframe \nHold for menu"},
      {1, "Linear Keyframe \nClick to toggle interpolation \nHold for menu"},
      {2, "Smooth Keyframe \nClick to toggle interpolation \nHold for menu"},
      {7, ""},
  };
  for (const auto &c : cases) {
    view.setInterpolation(c.value);
    EXPECT_EQ(view.keyFramePopUp()->toolTip(), QString::fromLatin1(c.tip));
  }
  // Disabled before the value is set, because the tip is checked after a new setInterpolation: the
  // value 1 gives a tip on an enabled button and none here.
  view.keyFramePopUp()->setEnabled(false);
  view.setInterpolation(1);
  EXPECT_TRUE(view.keyFramePopUp()->toolTip().isEmpty());
  // Curve type 3 has a name of its own though the menu choices tested above end at 2; past it the
  // result is a null string.
  EXPECT_EQ(VQKeyFrameView::stringForCurveType(3), QStringLiteral("Smoother"));
  EXPECT_TRUE(VQKeyFrameView::stringForCurveType(4).isNull());
  view.setInterpolation(2);
  EXPECT_EQ(view.interpolationStr(), QStringLiteral("Smooth"));
}

TEST(KeyFrameWidget, PlacingSizesAndHover) {
  auto host = vqMakeInspectorHost();
  QWidget placeholder(host.get());
  // An off-size placeholder of 24 x 16, to show that the view imposes its own size. Its horizontal
  // centre is 100 + 12 = 112, the figure the later rectangles are built on.
  placeholder.setGeometry(100, 50, 24, 16);
  VQKeyFrameView view;
  view.addToView(&placeholder);
  // 20 wide about the centre 112 starts at 102; the top edge stays at 50 while the height grows
  // from 16 to 20.
  EXPECT_EQ(placeholder.geometry(), QRect(102, 50, 20, 20));
  EXPECT_EQ(view.ctrlSize(), 1u);
  EXPECT_EQ(view.interpolation(), 0);
  EXPECT_EQ(view.expandedAlpha(), 0);
  EXPECT_TRUE(view.prevArrowButton()->isHidden());

  // The result tells whether anything changed, so the second call returns false and the geometry
  // below is that of a single widening.
  EXPECT_TRUE(view.expand());
  EXPECT_FALSE(view.expand()); // entering twice expands once
  EXPECT_EQ(view.ctrlSize(), 2u);
  // Twice the width about the same centre: 112 - 20 = 92. Height and top are unchanged.
  EXPECT_EQ(placeholder.geometry(), QRect(92, 50, 40, 20));
  EXPECT_EQ(view.expandedAlpha(), 1);
  EXPECT_FALSE(view.prevArrowButton()->isHidden());
  EXPECT_FALSE(view.expandedView()->isHidden());

  QEvent leave(QEvent::Leave);
  // sendEvent delivers at once, so the checks below need no wait and no real pointer.
  QApplication::sendEvent(&view, &leave);
  EXPECT_EQ(view.ctrlSize(), 1u);
  EXPECT_EQ(placeholder.geometry(), QRect(102, 50, 20, 20));
  // The resting 20 x 20 square grown by 4 on each side: it starts at -4 and measures 20 + 8 = 28.
  EXPECT_EQ(view.trackingRect(), QRect(-4, -4, 28, 28));
  EXPECT_TRUE(view.expandedView()->isHidden());
  EXPECT_FALSE(view.shrink());
}

namespace {

// A larger application font for the test's life, as a user may choose.
struct LargerFontForKeyframes {
  LargerFontForKeyframes() : saved(QApplication::font()) {
    QFont font = saved;
    font.setPointSizeF(saved.pointSizeF() * 1.5);
    QApplication::setFont(font);
  }
  // The font belongs to the whole application, so it is put back for the tests that follow in the
  // same process.
  ~LargerFontForKeyframes() { QApplication::setFont(saved); }
  QFont saved;
};

// Gives the splitter's last pane that width, the middle one the rest.
void setLastPaneWidth(QSplitter *splitter, int width) {
  // Needs a splitter with at least three panes, as it reads and writes entries 1 and 2.
  QList<int> sizes = splitter->sizes();
  // Only these two share the change, which keeps the first pane's width: with 1000 between them
  // and 320 asked for, the middle one gets 680.
  const int total = sizes[1] + sizes[2];
  sizes[2] = width;
  sizes[1] = total - width;
  splitter->setSizes(sizes);
  // Lets the resize and layout events run before the caller measures anything.
  QCoreApplication::processEvents();
}

// Whether the widget's whole rectangle is left in sight by each of its
// ancestors up to and with `pane`.
bool wholeInSight(const QWidget *widget, const QWidget *pane) {
  // Each ancestor is tested in turn because any one of them may clip the widget, even when the
  // pane itself is wide enough.
  for (const QWidget *outer = widget->parentWidget(); outer; outer = outer->parentWidget()) {
    const QRect mapped(widget->mapTo(outer, QPoint(0, 0)), widget->size());
    if (!outer->rect().contains(mapped)) return false;
    // Comes after the containment test, so the pane's own edges count too.
    if (outer == pane) return true;
  }
  // Reached when `pane` is no ancestor of the widget, which counts as not in sight.
  return false;
}

// The label of the row that holds the widget, for the failure's words.
QString rowLabel(const QWidget *widget) {
  // Climbs from the widget outwards and looks at direct children only, so the nearest label ending
  // in a colon wins over those of other rows.
  for (const QWidget *row = widget; row; row = row->parentWidget())
    for (const QLabel *label : row->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
      if (label->text().endsWith(QLatin1Char(':'))) return label->text();
  return QStringLiteral("?");
}

} // namespace

TEST(KeyFrameWidget, WidenedInTheInspectorItsArrowsStayInsideThePaneAtEveryWidth) {
  // Declared before the project, so it is destroyed after it and the larger font lasts as long as
  // the window does.
  LargerFontForKeyframes font;
  InspectorProject p;
  // The scene's first clip selected in its timeline: a clip's rows animate.
  VQTimelineViewController *tab = showSceneInProjectWindow(p);
  ASSERT_TRUE(tab);
  VQWindowController *controller = windowControllerOf(*p.doc);
  VQProjectWindow *window = controller->projectWindow();
  ASSERT_FALSE(tab->representedObject()->tracks().empty());
  ASSERT_FALSE(tab->representedObject()->tracks()[0]->segments().empty());
  tab->selectSegment(tab->representedObject()->tracks()[0]->segments()[0], false);
  // The document is told of the selection explicitly; the inspector follows it later, hence the
  // wait for a mediator with a clip below.
  p.doc->timelineSelectionDidChange(tab);
  VQInspectorViewController *inspector = controller->inspectorViewController();
  ASSERT_TRUE(spinUntil([&] { return inspector->mediator() && inspector->mediator()->clipHandle(); }));
  for (VQTabButton *button : inspector->tabBarView()->activeTabs())
    if (button->identifier() == QLatin1String("FX")) QTest::mouseClick(button, Qt::LeftButton);
  VQInspectorRowsView *rows = inspector->tableForTab(QStringLiteral("FX"));
  ASSERT_TRUE(rows);
  QScrollArea *scroll = rows->scrollView();
  QWidget *viewport = scroll->viewport();
  auto *split = window->findChild<QSplitter *>(QStringLiteral("topSplit"));
  ASSERT_TRUE(split);
  QWidget *pane = split->widget(2);

  // From wider than the rows down to as narrow as the splitter lets it be.
  for (const int width : {700, 460, 400, 320, 0}) {
    // The smallest width hint is the floor, so the request for 0 gives the narrowest case.
    setLastPaneWidth(split, std::max(width, pane->minimumSizeHint().width()));
    ASSERT_GT(pane->width(), 0);
    // Traces the width actually reached, which may differ from the one asked for.
    SCOPED_TRACE(pane->width());
    int hovered = 0;
    for (VQKeyFrameView *widget : rows->findChildren<VQKeyFrameView *>()) {
      if (!widget->isVisibleTo(rows)) continue;
      QWidget *holder = widget->parentWidget();
      // Scrolled so the collapsed widget ends at the pane's right edge
      // (or as far as the rows go).
      scroll->ensureWidgetVisible(holder, 0, 0);
      // Taken in the rows' own coordinates, so scrolling does not alter it. With the edge at 500
      // and a viewport of 320, a scroll value of 180 puts it at the right border, where widening
      // has least room.
      const QPoint inRows = holder->mapTo(rows, QPoint(holder->width(), 0));
      scroll->horizontalScrollBar()->setValue(inRows.x() - viewport->width());
      QCoreApplication::processEvents();
      ASSERT_TRUE(wholeInSight(widget, viewport)) << rowLabel(widget).toStdString() << " collapsed";

      // Worked out in window coordinates while collapsed and kept, since widening changes the
      // widget's rectangle; the same point is mapped back afterwards.
      const QPoint centre = widget->mapTo(window, widget->rect().center());
      QTest::mouseMove(window->windowHandle(), centre);
      ASSERT_TRUE(spinUntil([&] { return widget->ctrlSize() == 2u; })) << rowLabel(widget).toStdString();
      ++hovered;
      EXPECT_TRUE(wholeInSight(widget->nextArrowButton(), viewport)) << rowLabel(widget).toStdString();
      EXPECT_TRUE(wholeInSight(widget->prevArrowButton(), viewport)) << rowLabel(widget).toStdString();
      EXPECT_TRUE(widget->rect().contains(widget->mapFrom(window, centre))) << "the widened widget stays under the pointer";

      // Left again, it rests where it was.
      QTest::mouseMove(window->windowHandle(), QPoint(2, 2));
      ASSERT_TRUE(spinUntil([&] { return widget->ctrlSize() == 1u; }));
      EXPECT_EQ(holder->mapTo(rows, QPoint(holder->width(), 0)), inRows) << rowLabel(widget).toStdString();
    }
    // Without this count the loop would pass having hovered nothing.
    EXPECT_GE(hovered, 3) << "the FX tab shows animatable rows";
  }
}
