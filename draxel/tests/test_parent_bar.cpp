// The parent bar and its editor on a scene of three shots, with real views
// offscreen, a real timeline model of the open shot and of the parent, the
// tab's library facade and the test document: sections, handles and shades,
// the in-handle ripple with its clamp and notifications, the release that
// stores the parent's new timeline, and its undo.

#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQLibrary.h"
#include "library/VQLibraryFacade.h"
#include "recording_document.h"
#include "story_view/VQLabeledBarViewController.h"
#include "story_view/VQParentBarController.h"
#include "story/VQStory.h"
#include "story_view/VQStoryGroupLabel.h"
#include "story_view/VQTimelineParentEditor.h"
#include "story_test_support.h"
#include "timeline/VQDragInfoView.h"
#include "timeline/VQFrames.h"
#include "timeline/VQHandleView.h"
#include "timeline_model/VQTimelineModel.h"

#include "vqtimeline/vq_clip.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace {

// The timeline view controller: real views, 10 points per second.
class TimelineTab : public VQParentBarDelegate, public VQTimelineViewControllerProtocol, public VQTimelineConversion {
public:
  // Lays out a 300-high view with the 21-high bar starting at x = 100, so a point on the bar lies
  // 100 further right in the view. The expected handle positions below depend on these numbers.
  // The bar, handles and shades are children of the view, which deletes them.
  TimelineTab() {
    view.resize(1000, 300);
    bar = new VQParentBarView(&view);
    bar->setGeometry(100, 0, 800, 21);
    bar->awakeFromNib();
    for (auto **h : {&in, &out, &blocker, &origin}) {
      *h = new VQHandleView(&view);
      (*h)->setGeometry(0, 0, 15, 300);
    }
    in->orientation = VQHandleView::InHandle;
    out->orientation = VQHandleView::OutHandle;
    in->setHandleHeight(21);
    out->setHandleHeight(21);
    inDemi = new VQDemiView(&view);
    outDemi = new VQDemiView(&view);
    bar->raise(); // presses at a handle reach the bar beneath
    // The editor reaches the handles, library and timescale through one pointer and converts
    // points to seconds through the other; this class plays both parts.
    editor.timelineViewController = this;
    editor.converter = this;
    view.show();
  }
  VQTimelineViewControllerProtocol *timelineViewController() override { return this; }
  VQParentBarView *parentBarView() override { return bar; }
  QWidget *parentInHandleView() override { return in; }
  QWidget *parentOutHandleView() override { return out; }
  QWidget *parentEditBlockerView() override { return blocker; }
  QWidget *timelineOriginMarkerView() override { return origin; }
  VQDemiView *parentInDemiView() override { return inDemi; }
  VQDemiView *parentOutDemiView() override { return outDemi; }
  // This and lengthToDuration must stay inverse to each other, or a drag of 50 points would no
  // longer move the range by 5 seconds and draw it there.
  double timeToXPoint(double seconds) override { return seconds * 10; }
  double lengthToDuration(double points) override { return points / 10; }
  VQParentEditing *parentEditor() override { return &editor; }
  QWidget *timelineView() override { return &view; }
  QWidget *parentInView() override { return in; }
  QWidget *parentOutView() override { return out; }
  VQLibraryFacade *libraryFacade() override { return facade.get(); }
  double timescale() override { return 25; }
  // The name comes from the bar controller, which the fixture attaches after the tab is built;
  // until then it is empty.
  QString leftSiblingName() override { return barController ? barController->leftSiblingName : QString(); }
  QString rightSiblingName() override { return barController ? barController->rightSiblingName : QString(); }
  void timelineDidPerformEditingOperation(VQTimelineModel *, const std::shared_ptr<VQTimelineEditingInfo> &) override {
    // Counts the editing steps reported during a gesture, so a test can check how many drags
    // reached the timeline.
    ++steps;
  }

  QWidget view;
  VQParentBarView *bar;
  VQHandleView *in, *out, *blocker, *origin;
  VQDemiView *inDemi, *outDemi;
  VQTimelineParentEditor editor;
  std::shared_ptr<VQLibraryFacade> facade;
  VQParentBarController *barController = nullptr;
  int steps = 0;
};

// The mouse methods take points in window coordinates, so the centre is mapped from the widget to
// its window.
QPointF windowCentre(QWidget *w) { return QPointF(w->mapTo(w->window(), w->rect().center())); }

// Members are destroyed in reverse order. The controller goes first, before the tab it was built
// on, and the document and library outlive the tab's facade.
class ParentBar : public ::testing::Test {
protected:
  void SetUp() override {
    film = b.add({}, "Film", "Project");
    house = b.add(film, "INT. HOUSE", "Scene");
    // The film holds one scene with shots of 10, 20 and 10 seconds, so B has a neighbour on both
    // sides, A is first and C is last. Each shot also uses a clip of its own length. The first
    // entry names std::tuple, and the others take their type from it.
    for (auto [id, name, seconds] : {std::tuple{&a, "Shot A", 10.0}, {&bShot, "Shot B", 20.0}, {&c, "Shot C", 10.0}}) {
      *id = b.add(house, name, "Shot");
      const QString clip = b.add(*id, QString(name) + " take", "Clip", "video");
      b.use(*id, clip, seconds);
      b.use(house, *id, seconds);
    }
    story = std::make_shared<VQStory>();
    library = VQLibrary::libraryWithLibrary(b.build(), story);
    story->setLibrary(library);
    document = std::make_unique<RecordingDocument>(library);
    tab.facade = VQLibraryFacade::newWithLibrary(VQObject::newWithObject(library->library()));
    tab.facade->setDocDelegate(document.get());
    controller = std::make_unique<VQParentBarController>(&tab);
    controller->document = document.get();
    tab.barController = controller.get();
  }
  // Each call makes a new model for the node and hands it to the controller, which replaces the
  // one shown before.
  VQTimelineModelPtr open(const QString &id) {
    auto model = VQTimelineModel::newWithNode(VQObject::newWithObject(b.node(id)),
                                              VQObject::newWithObject(library->library()));
    controller->setRepresentedObject(model);
    return model;
  }
  // What the timeline editor does when the parent range changes.
  void follow(const VQTimelineModelPtr &model) {
    // The controller takes points and the model holds seconds. Nothing in the fixture redraws the
    // bar after an edit, so tests call this whenever the range may have changed.
    controller->setParentIn(tab.timeToXPoint(model->parent_in()), tab.timeToXPoint(model->parent_out()));
  }
  QRectF frame(QWidget *w) { return VQFrames::frame(w); }
  // Looks the segment up from the library on each call, because an edit stores a new timeline. A
  // segment fetched earlier still belongs to the old one. The result is null when B is not found
  // in the scene.
  vq_sptr<zi_segment> segmentOfB() {
    const auto scene = library->library()->_asset(b.node(house)->_handle());
    const auto segments = zi_timeline::find_segments(vq_query<zi_timeline>(scene->_object()), b.node(bShot)->_handle());
    return segments && segments->_count() ? vq_query<zi_segment>(segments->_element(0)) : nullptr;
  }

  LibraryBuilder b;
  QString film, house, a, bShot, c;
  std::shared_ptr<VQStory> story;
  std::shared_ptr<VQLibrary> library;
  std::unique_ptr<RecordingDocument> document;
  TimelineTab tab;
  std::unique_ptr<VQParentBarController> controller;
};

} // namespace

TEST_F(ParentBar, SectionsHandlesAndShadesFollowTheRangeAndTheBar) {
  auto model = open(bShot);
  // The range is in the shot's own time: B starts 10 seconds into the scene, yet its range is 0 to
  // 20.
  EXPECT_EQ(model->parent_in(), 0);
  EXPECT_EQ(model->parent_out(), 20);
  controller->setParentIn(50, 250);
  auto *vc = controller->parentBarVC();
  EXPECT_EQ(vc->section("parent")->geometry(), QRect(50, 0, 200, 21));
  EXPECT_EQ(vc->section("parent")->stringValue(), QString("Shot B"));
  ASSERT_TRUE(vc->section("parent")->textPill());
  EXPECT_FALSE(vc->section("parent")->textPill()->isHidden());
  // Neighbours in the open timeline's time: A ends where B's material starts.
  EXPECT_EQ(vc->section("left")->stringValue(), QString("Shot A"));
  EXPECT_EQ(vc->section("left")->width(), 0);
  EXPECT_EQ(vc->section("right")->stringValue(), QString("Shot C"));
  // C starts at B's 20 seconds, x = 200, and is 10 seconds long. It keeps that place although the
  // range was set to end at 250, so neighbours are placed from the timeline and not from the
  // points passed in.
  EXPECT_EQ(vc->section("right")->geometry(), QRect(200, 0, 100, 21));
  EXPECT_EQ(controller->leftSiblingName, QString("Shot A"));
  EXPECT_EQ(controller->rightSiblingName, QString("Shot C"));

  // The range starts at view x 100 + 50 = 150 and ends at 100 + 250 = 350. The in handle begins
  // one point before the start, and the out handle ends one point after the end: 336 + 15 = 351.
  EXPECT_EQ(frame(tab.in), QRectF(149, 0, 15, 300));
  EXPECT_EQ(frame(tab.out), QRectF(336, 0, 15, 300));
  // The shades fill the space outside the handles below the bar, hence the height 300 - 21 = 279.
  // The left one runs from the bar's edge at 100 to the in handle at 149, the right one from 351
  // onwards.
  EXPECT_EQ(frame(tab.inDemi), QRectF(100, 0, 49, 279));
  EXPECT_EQ(frame(tab.outDemi), QRectF(351, 0, 564, 279));
  // Moving the bar by -20 must carry the handles and shades along without another call to
  // setParentIn. The y value counts upwards, so 279 keeps the bar at the top.
  tab.bar->setFrameOrigin(QPointF(80, 279));
  EXPECT_EQ(frame(tab.in).x(), 129);
  EXPECT_EQ(frame(tab.out).x(), 316);
  EXPECT_EQ(frame(tab.inDemi).x(), 80);
}

TEST_F(ParentBar, FirstAndLastSegmentsEmptyTheirNeighbour) {
  // B is opened first so that both neighbours have names. Opening A must then clear the left one
  // instead of leaving the former text.
  open(bShot);
  controller->setParentIn(0, 200);
  open(a);
  controller->setParentIn(0, 100);
  EXPECT_EQ(controller->parentBarVC()->section("left")->stringValue(), QString());
  EXPECT_EQ(controller->parentBarVC()->section("left")->width(), 0);
  EXPECT_TRUE(tab.origin->isHidden());
  EXPECT_TRUE(controller->leftSiblingName.isEmpty());
  EXPECT_EQ(controller->rightSiblingName, QString("Shot B"));
  open(c);
  controller->setParentIn(0, 100);
  EXPECT_EQ(controller->parentBarVC()->section("right")->stringValue(), QString());
  EXPECT_TRUE(controller->rightSiblingName.isEmpty()); // not the former neighbour
}

TEST_F(ParentBar, HidingAndShowingKeepsBlockerAndOriginHidden) {
  open(bShot);
  controller->setHidden(true);
  EXPECT_TRUE(controller->hidden());
  // Hiding collapses the bar to zero height, and showing has to give the 21 back.
  EXPECT_EQ(tab.bar->height(), 0);
  for (QWidget *w : std::initializer_list<QWidget *>{tab.in, tab.out, tab.inDemi, tab.outDemi, tab.blocker, tab.origin})
    EXPECT_TRUE(w->isHidden());
  controller->setHidden(false);
  EXPECT_EQ(tab.bar->height(), 21);
  for (QWidget *w : std::initializer_list<QWidget *>{tab.bar, tab.in, tab.out, tab.inDemi, tab.outDemi})
    EXPECT_FALSE(w->isHidden());
  // Showing the bar must not reveal everything that hiding covered: the blocker belongs to a
  // running in-handle drag.
  EXPECT_TRUE(tab.blocker->isHidden());
  EXPECT_TRUE(tab.origin->isHidden());
}

TEST_F(ParentBar, InHandleDragRipplesTheParentAndOneUndoRestoresIt) {
  auto model = open(bShot);
  follow(model);
  QList<VQNotification> notes;
  for (const QString &name : {VQNTimelineParentEditDidBeginNotification, VQNTimelineParentHandlesDidChangeNotification,
                              VQNTimelineParentEditDidFinishNotification})
    VQNotificationCenter::defaultCenter().addObserver(&tab.view, name, nullptr,
                                                      [&](const VQNotification &n) { notes.append(n); });
  // The press point is taken once. The handle moves during the drag, while the later positions are
  // all measured from this point.
  const QPointF press = windowCentre(tab.in);
  controller->parentBarVC()->mouseDown(press);
  ASSERT_TRUE(tab.editor.isEditing());
  EXPECT_EQ(tab.editor.editMode(), 1);
  // Pressing posts the begin notification alone; the change notification waits for the first
  // movement.
  ASSERT_EQ(notes.size(), 1);
  EXPECT_EQ(notes[0].userInfo.value("sourceTitle").toString(), QString("INT. HOUSE"));

  controller->parentBarVC()->mouseDragged(press + QPointF(50, 0)); // 5 seconds right
  // 50 points at 10 points per second move the in point from 0 to 5 seconds.
  follow(model);
  EXPECT_DOUBLE_EQ(model->parent_in(), 5);
  EXPECT_FALSE(tab.blocker->isHidden());
  const QRectF blockerAt = frame(tab.blocker);
  ASSERT_EQ(notes.size(), 2);
  EXPECT_EQ(notes[1].userInfo.value("hidden").toInt(), 0);
  EXPECT_EQ(notes[1].userInfo.value("textLHS").toString(), QString("Last frame of \nShot A"));
  EXPECT_EQ(notes[1].userInfo.value("textRHS").toString(), QString("First frame of \n%1").arg(model->title()));
  EXPECT_EQ(tab.editor.infoView()->handleStr(), QString("Ripple"));
  EXPECT_TRUE(tab.editor.infoView()->deltaStr().startsWith("+"));

  // 300 points to the left asks for 30 seconds before the press, but the in point may not go below
  // 0.
  controller->parentBarVC()->mouseDragged(press + QPointF(-300, 0)); // far past the clamp
  follow(model);
  EXPECT_GE(model->parent_in(), 0); // stops at the clamp
  EXPECT_EQ(frame(tab.blocker), blockerAt); // placed once per drag
  EXPECT_EQ(tab.steps, 2);

  // Kept from before the release to show that the edit builds a new timeline: this segment must
  // still start at 0 afterwards, when the library's own segment starts at 5.
  const auto before = segmentOfB();
  // The release comes 5 seconds right of the press, not where the last drag ended, and 5 is what
  // gets stored. The release position therefore counts as part of the edit.
  controller->parentBarVC()->mouseUp(press + QPointF(50, 0));
  follow(model);
  EXPECT_FALSE(tab.editor.isEditing());
  EXPECT_EQ(notes.last().name, VQNTimelineParentEditDidFinishNotification);
  // The change notification that hides the handle display comes just before the finish
  // notification.
  EXPECT_EQ(notes[notes.size() - 2].userInfo.value("hidden").toInt(), 1);
  ASSERT_EQ(document->titles.size(), 1);
  EXPECT_EQ(document->titles[0], QString("Timeline Parent Modified"));
  const auto after = segmentOfB();
  ASSERT_TRUE(after);
  EXPECT_DOUBLE_EQ(after->_src_in(), 5); // the library holds the parent's new timeline
  EXPECT_DOUBLE_EQ(before->_src_in(), 0);

  QApplication::processEvents(); // the gesture's undo group closes
  // Fetched before the undo and compared by pointer afterwards, so even an equal copy put in its
  // place would fail the test.
  const auto shotAsset = library->library()->_asset(b.node(bShot)->_handle());
  document->undoManager.undo();
  EXPECT_DOUBLE_EQ(segmentOfB()->_src_in(), 0);
  EXPECT_EQ(library->library()->_asset(b.node(bShot)->_handle()).get(), shotAsset.get()); // the parent alone
  // The whole gesture, two drags and a release, must leave a single undo step.
  EXPECT_FALSE(document->undoManager.canUndo());
}

TEST_F(ParentBar, BodyDragSlipsAndRootsBeginNothing) {
  auto model = open(bShot);
  controller->setParentIn(50, 150); // part of B is used
  int posts = 0;
  VQNotificationCenter::defaultCenter().addObserver(&tab.view, VQNTimelineParentHandlesDidChangeNotification, nullptr,
                                                    [&](const VQNotification &n) {
                                                      // A slip leaves the cut where it is, so each change
                                                      // notification must report the two-frame display as
                                                      // hidden.
                                                      ++posts;
                                                      EXPECT_EQ(n.userInfo.value("hidden").toInt(), 1);
                                                    });
  // Bar x = 100 lies between the range edges at 50 and 150, away from both handles, which selects
  // mode 3 and not the in handle's mode 1.
  const QPointF between = QPointF(tab.bar->mapTo(tab.bar->window(), QPoint(100, 10)));
  controller->parentBarVC()->mouseDown(between);
  EXPECT_EQ(tab.editor.editMode(), 3);
  controller->parentBarVC()->mouseDragged(between + QPointF(20, 0));
  EXPECT_EQ(tab.editor.infoView()->handleStr(), QString("Slip"));
  // A slip moves both ends of the parent's segment together. The 20 points change its position,
  // but its length stays 20 seconds.
  EXPECT_DOUBLE_EQ(tab.editor.parentSegment()->end() - tab.editor.parentSegment()->bgn(), 20); // length kept
  EXPECT_TRUE(tab.blocker->isHidden());
  controller->parentBarVC()->mouseUp(between + QPointF(20, 0));
  EXPECT_GE(posts, 2);

  // The film has no parent whose timeline could be edited. The press must not start an edit, and
  // the unmatched release must not register a change with the document.
  auto root = open(film);
  const int before = int(document->titles.size());
  controller->parentBarVC()->mouseDown(windowCentre(tab.in));
  EXPECT_FALSE(tab.editor.isEditing());
  controller->parentBarVC()->mouseUp(windowCentre(tab.in));
  EXPECT_EQ(document->titles.size(), before);
}
