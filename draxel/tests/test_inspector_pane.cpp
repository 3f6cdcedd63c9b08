// The inspector pane with real widgets offscreen: the tab bar, group
// geometry, on-screen control values, refresh decisions, locks and the
// routing of control events.

#include "inspector/VQEffectGroupCtrls.h"
#include "inspector/VQInspectorGroupCtrl.h"
#include "inspector/VQInspectorRowsView.h"
#include "inspector/VQInspectorTabBarView.h"
#include "inspector/VQInspectorViewController.h"
#include "inspector/VQParamCtrlCache.h"
#include "inspector/VQParamMediator.h"
#include "inspector/VQStringCtrl.h"
#include "inspector/VQTextSlider.h"
#include "inspector/VQVectorCtrl.h"
#include "inspector_test_support.h"
#include "kit/VQDocumentRegistry.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "kit/VQVector.h"
#include "library/VQLibrary.h"
#include "library/VQObject.h"
#include "library_fixtures.h"
#include "node_test_support.h"
#include "nodes/VQParam.h"
#include "nodes/VQParamKeys.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "theme/VQPlatformButton.h"
#include "theme/VQTextPill.h"
#include "ui/VQTabView.h"
#include "viewer/VQViewerBase.h"
#include "viewer/VQViewerTransformOSC.h"

#include "vqbase/vq_audio_gain.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace {
// A leaf of a fixed size, for group geometry.
class SizedCtrl : public VQParamCtrl {
public:
  SizedCtrl(int width, int height) : size_(width, height) {
    auto *row = new QWidget;
    row->resize(size_);
    setView(row);
  }
  QSize getSize() const override { return size_; }

private:
  QSize size_;
};

struct Recorded {
  QString kind;
  QVariantMap event;
};

// A mediator that records the events it is handed and accepts or refuses values.
class RecordingMediator : public VQParamMediator {
public:
  bool accept = false;
  QList<Recorded> events;
  bool valueChanged(const QVariantMap &event, QWidget *) override {
    events << Recorded{"value", event};
    return accept;
  }
  void effectChanged(const QVariantMap &event, QWidget *) override { events << Recorded{"effect", event}; }
};

void processMainQueue() {
  for (int i = 0; i < 5; ++i)
    QApplication::processEvents();
}

QVariantMap groupInfo(const QString &name, const QString &layout, int rows = 0, int columns = 0) {
  VQParamPtr group = groupParam(name, QStringLiteral("group"), layout);
  group->set(VQParamKey::rows, rows);
  group->set(VQParamKey::columns, columns);
  return group->data();
}

QList<VQParamCtrl *> leafControls(VQInspectorViewController &pane) {
  QList<VQParamCtrl *> leaves;
  for (const QString &tab : {"Info", "Tags", "Script", "FX"})
    for (VQInspectorGroupCtrl *group : pane.groupsForTab(tab))
      leaves << group->children();
  return leaves;
}
double shownAudioGain(VQInspectorViewController &pane) {
  for (VQParamCtrl *ctrl : leafControls(pane))
    if (ctrl->paramInfo().value(VQParamKey::uiName) == "Audio Gain")
      return ctrl->paramInfo().value(VQParamKey::value).toDouble();
  return std::nan("");
}

// Keeps the pane's queue busy, as a long step on it would, until released.
class QueueHold {
public:
  explicit QueueHold(VQOperationQueue &queue) {
    queue.addOperation([released = released_] {
      while (!*released)
        QThread::usleep(100);
    });
  }
  ~QueueHold() { release(); }
  void release() { *released_ = true; }

private:
  std::shared_ptr<std::atomic<bool>> released_ = std::make_shared<std::atomic<bool>>(false);
};
} // namespace

TEST(InspectorTabBar, ButtonsSitInCentredSlotsAndOneIsOn) {
  const struct {
    int width;
    QList<int> xs;
  } cases[] = {{300, {30, 102, 174, 246}}, {201, {13, 63, 114, 164}}, {60, {-5, 11, 26, 41}}};
  for (const auto &c : cases) {
    VQInspectorTabBarView bar;
    bar.resize(c.width, 28);
    bar.layoutButtons();
    QList<int> xs;
    for (VQTabButton *button : bar.activeTabs())
      xs << button->x();
    EXPECT_EQ(xs, c.xs) << c.width;
  }

  VQTabView tabs;
  VQInspectorTabBarView bar;
  bar.setTabView(&tabs);
  QList<VQTabButton *> buttons;
  for (int i = 0; i < 4; ++i) {
    auto item = std::make_shared<VQTabViewItem>(i);
    item->setView(new QWidget);
    tabs.addTabViewItem(item);
    bar.tabButton(i)->setTabViewItem(item);
    bar.tabButton(i)->setState(VQPlatformButton::Off);
    buttons << bar.tabButton(i);
  }
  buttons[1]->setState(VQPlatformButton::On);
  buttons[2]->setState(VQPlatformButton::On);
  VQLogCapture log;
  bar.setActiveTabs(buttons);
  EXPECT_EQ(tabs.selectedTabViewItem(), buttons[1]->tabViewItem());
  EXPECT_EQ(buttons[2]->state(), VQPlatformButton::Off);
  EXPECT_EQ(log.count("fyi: too many tab buttons were on. no need to be alarmed though, just a minor issue."), 1);

  // A button that leaves is hidden and off; none on chooses the first.
  bar.setActiveTabs({buttons[2], buttons[3]});
  EXPECT_TRUE(buttons[1]->isHidden());
  EXPECT_EQ(buttons[1]->state(), VQPlatformButton::Off);
  EXPECT_EQ(buttons[2]->state(), VQPlatformButton::On);
  EXPECT_EQ(tabs.selectedTabViewItem(), buttons[2]->tabViewItem());
  bar.tabButtonPressed(buttons[3]);
  EXPECT_EQ(tabs.selectedTabViewItem(), buttons[3]->tabViewItem());
  EXPECT_EQ(buttons[2]->state(), VQPlatformButton::Off);

  // A name no nib button carries: a new, unplaced 24 x 20 button each time.
  std::unique_ptr<VQTabButton> a(bar.buttonWithIdentifier("Other")), b(bar.buttonWithIdentifier("Other"));
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->size(), QSize(24, 20));
  EXPECT_EQ(a->parentWidget(), nullptr);
}

TEST(InspectorGroupLayout, WorkedFrames) {
  // Vertical: two children of 32 and 40 under a 20-point header.
  std::unique_ptr<VQInspectorGroupCtrl> vertical(
      static_cast<VQInspectorGroupCtrl *>(VQInspectorGroupCtrl::createControllerForInfo(groupInfo("v", "vertical"), nullptr)));
  SizedCtrl a(440, 32), b(440, 40);
  vertical->addChild(&a);
  vertical->addChild(&b);
  EXPECT_EQ(vertical->getSize(), QSize(440, 108));
  vertical->applyLayout();
  EXPECT_EQ(a.view()->y(), 28);
  EXPECT_EQ(b.view()->y(), 60);
  EXPECT_EQ(vertical->view()->height(), 108);
  EXPECT_EQ(a.view()->width(), vertical->view()->width());
  // Closed: only the header counts, and the children stay where they were.
  vertical->setDisclosureIsOpen(false);
  EXPECT_EQ(vertical->getSize(), QSize(0, 20));
  vertical->applyLayout();
  EXPECT_EQ(b.view()->y(), 60);
  a.view()->setParent(nullptr);
  b.view()->setParent(nullptr);

  // Grid 2 x 2 of four 100 x 30 children.
  std::unique_ptr<VQInspectorGroupCtrl> grid(
      static_cast<VQInspectorGroupCtrl *>(VQInspectorGroupCtrl::createControllerForInfo(groupInfo("g", "grid", 2, 2), nullptr)));
  std::vector<std::unique_ptr<SizedCtrl>> cells;
  for (int i = 0; i < 4; ++i) {
    cells.push_back(std::make_unique<SizedCtrl>(100, 30));
    grid->addChild(cells.back().get());
  }
  EXPECT_EQ(grid->getSize(), QSize(240, 104));
  grid->applyLayout();
  EXPECT_EQ(cells[0]->view()->pos(), QPoint(20, 28));
  EXPECT_EQ(cells[1]->view()->pos(), QPoint(120, 28));
  EXPECT_EQ(cells[2]->view()->pos(), QPoint(20, 66));
  EXPECT_EQ(cells[3]->view()->pos(), QPoint(120, 66));
  for (auto &cell : cells)
    cell->view()->setParent(nullptr);

  // "flow" lays out as "horizontal": no top margin, 16 points measured.
  std::unique_ptr<VQInspectorGroupCtrl> flow(
      static_cast<VQInspectorGroupCtrl *>(VQInspectorGroupCtrl::createControllerForInfo(groupInfo("f", "flow"), nullptr)));
  SizedCtrl c(100, 30), d(100, 30);
  flow->addChild(&c);
  flow->addChild(&d);
  EXPECT_EQ(flow->getSize(), QSize(440, 66));
  flow->applyLayout();
  EXPECT_EQ(d.view()->pos(), QPoint(100, 20));

  // The colour group: five children 100 x 50, the second row shifted by half.
  VQParamPtr colourParam = groupParam("colour correction", "colour.group", "vertical");
  std::unique_ptr<VQColorFXCtrl> colour(static_cast<VQColorFXCtrl *>(VQColorFXCtrl::createControllerForInfo(colourParam->data(), nullptr)));
  std::vector<std::unique_ptr<SizedCtrl>> dials;
  for (int i = 0; i < 5; ++i) {
    dials.push_back(std::make_unique<SizedCtrl>(100, 50));
    colour->addChild(dials.back().get());
  }
  EXPECT_EQ(colour->getSize(), QSize(300, 120));
  colour->applyLayout();
  const QList<QPoint> at{{0, 0}, {100, 0}, {200, 0}, {50, 50}, {150, 50}};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(dials[i]->view()->pos(), at[i]) << i;
  EXPECT_EQ(colour->contentView()->geometry(), QRect(0, 20, 300, 100));
  for (auto &dial : dials)
    dial->view()->setParent(nullptr);
}

TEST(InspectorGroupLayout, HeaderButtonsSendGroupEvents) {
  VQParamPtr param = groupParam("colour correction", "group", "vertical");
  param->setParentName("zi_color_node");
  std::unique_ptr<VQInspectorGroupCtrl> group(
      static_cast<VQInspectorGroupCtrl *>(VQInspectorGroupCtrl::createControllerForInfo(param->data(), nullptr)));
  RecordingMediator mediator;
  struct Delegate : VQInspectorDelegate {
    QList<QVariantMap> events;
    void effectChanged(const QVariantMap &event, VQParamCtrl *) override { events << event; }
  } delegate;
  group->setDelegate(&delegate);
  EXPECT_EQ(group->disclosureButton()->toolTip(), "Show/Hide Colour Correction Controls");
  group->toggleDisclosure();
  group->toggleActive();
  group->resetPressed();
  EXPECT_FALSE(group->disclosureIsOpen());
  EXPECT_FALSE(group->active());
  ASSERT_EQ(delegate.events.size(), 3);
  EXPECT_EQ(delegate.events[0], (QVariantMap{{"action", "toggleDisclosure"}, {"parentName", "zi_color_node"}, {"disclosureIsOpen", false}}));
  EXPECT_EQ(delegate.events[1], (QVariantMap{{"action", "activateNode"}, {"parentName", "zi_color_node"}, {"active", false}}));
  EXPECT_EQ(delegate.events[2], (QVariantMap{{"action", "resetNode"}, {"parentName", "zi_color_node"}, {"reset", true}}));
  // Setting the state it has leaves the button alone.
  group->activeButton()->setState(VQPlatformButton::Off);
  group->setActive(false);
  EXPECT_EQ(group->activeButton()->state(), VQPlatformButton::Off);
}

TEST(InspectorEffectGroups, OnScreenControlValuesAreShownWithoutAChangeEvent) {
  VQParamPtr param = groupParam("Transform", "transform.group", "grid");
  std::unique_ptr<VQTransformFXCtrl> group(
      static_cast<VQTransformFXCtrl *>(VQTransformFXCtrl::createControllerForInfo(param->data(), nullptr)));
  EXPECT_EQ(group->layout(), VQInspectorGroupCtrl::Vertical);
  struct Delegate : VQInspectorDelegate {
    int events = 0;
    void valueChanged(const QVariantMap &, VQParamCtrl *) override { ++events; }
  } delegate;
  auto child = [&](const char *name, const QVariantMap &extra) {
    QVariantMap info{{"name", name}, {"type", "vector4d"}, {"vectorSize", 3}, {"value", vector4d(0, 0, 0, 0)}};
    info.insert(extra);
    VQParamCtrl *ctrl = VQParamCtrl::createControllerForInfo(info, group->view());
    ctrl->setDelegate(&delegate);
    group->addChild(ctrl);
    return static_cast<VQVector4DCtrl *>(ctrl);
  };
  VQVector4DCtrl *translation = child("translation", {{"scale", QVariantList{1920, 1080}}});
  VQVector4DCtrl *rotation = child("rotation", {{"unit", "degree"}, {"scale", QVariantList{1, 1}}});
  auto post = [](const QString &name, const VQVector &value) {
    VQNotification note;
    note.name = name;
    note.payload = value.toVariant();
    VQNotificationCenter::defaultCenter().post(note);
  };
  post(VQNTransformOSCTranslationDidChangeNotification, VQVector{0.25, -0.5, 0});
  EXPECT_DOUBLE_EQ(translation->xTextSlider()->doubleValue(), 480);
  EXPECT_DOUBLE_EQ(translation->yTextSlider()->doubleValue(), -540);
  EXPECT_DOUBLE_EQ(translation->zTextSlider()->doubleValue(), 0);
  post(VQNTransformOSCRotationDidChangeNotification, VQVector{M_PI / 2, 0, 0});
  EXPECT_DOUBLE_EQ(rotation->xTextSlider()->doubleValue(), 90);
  EXPECT_EQ(delegate.events, 0);
  EXPECT_EQ(degreesFromRadians(radiansFromDegrees(30)), 29.999999999999996);
  // Children are cached by the controls' cache: they leave before the group goes.
  for (VQParamCtrl *c : group->children())
    c->view()->setParent(nullptr);
}

TEST(InspectorPane, RefreshDecisions) {
  InspectorProject p;
  VQInspectorViewController pane;
  const auto movie = p.nodeMediator(p.movie);
  const QVariantMap info = movie->inspectorInfo();
  pane.updateSelection(info, movie);
  EXPECT_EQ(pane.rebuildCount(), 1);
  EXPECT_EQ(pane.tabView()->numberOfTabViewItems(), 3);
  EXPECT_EQ(pane.titleLabel()->text(), "clip.mov");
  EXPECT_FALSE(pane.groupsForTab("Info").isEmpty());
  // Equal information builds once; a refresh builds again.
  pane.configureTabViews(movie->inspectorInfo());
  EXPECT_EQ(pane.rebuildCount(), 1);
  pane.refresh();
  EXPECT_EQ(pane.rebuildCount(), 2);
  // A change elsewhere in the library changes nothing.
  const auto note = [&](const QVariantList &assets, const char *type) {
    VQNotification n;
    n.name = VQLibraryDidChangeNotification;
    n.userInfo = {{"AssetList", assets}, {"updateType", type}};
    pane.libraryChanged(n);
  };
  note({VQVariantFromObject(VQObject::newWithObject(p.b.asset(p.tone)))}, "clickEvent");
  EXPECT_EQ(pane.mediator(), movie);

  // A clip whose placement went away: a drag update never clears, another change does.
  const auto clip = p.clipMediator(1);
  pane.updateSelection(clip->inspectorInfo(), clip);
  QVariantMap context = clip->context();
  context.insert("library", VQVariantFromObject(VQObject::newWithObject(zi_library::create())));
  clip->setContext(context);
  p.doc->story()->setLibrary(VQLibrary::libraryWithLibrary(zi_library::create(), p.doc->sharedStory()));
  const QVariantList sceneAsset{VQVariantFromObject(VQObject::newWithObject(p.b.asset(p.scene)))};
  note(sceneAsset, "dragEvent");
  EXPECT_EQ(pane.mediator(), clip);
  note(sceneAsset, "clickEvent");
  EXPECT_FALSE(pane.mediator());
  EXPECT_TRUE(pane.titleLabel()->text().isEmpty());
}

TEST(InspectorPane, TimeUpdatesReachOnlyTheirOwnSelection) {
  InspectorProject p;
  animateToneGain(p);
  VQInspectorViewController pane;
  auto shownGain = [&] { return shownAudioGain(pane); };
  const auto first = p.nodeMediator(p.tone);
  pane.updateSelection(first->inspectorInfo(), first);
  EXPECT_DOUBLE_EQ(shownGain(), -6);
  pane.timeChanged(5);
  pane.workQueue().waitUntilAllOperationsAreFinished();
  processMainQueue();
  EXPECT_NEAR(shownGain(), 0, 1e-9);
  const int rebuilds = pane.rebuildCount();
  EXPECT_EQ(rebuilds, 1) << "a time update changes values, never the controls";

  // A result that arrives after another selection was shown is dropped.
  QueueHold hold(pane.workQueue());
  pane.timeChanged(10);
  const auto second = p.nodeMediator(p.tone);
  pane.updateSelection(second->inspectorInfo(), second);
  hold.release();
  pane.workQueue().waitUntilAllOperationsAreFinished();
  processMainQueue();
  EXPECT_DOUBLE_EQ(shownGain(), -6);
}

TEST(InspectorPane, TimeStepsShowInTheOrderTheyCame) {
  InspectorProject p;
  animateToneGain(p);
  VQInspectorViewController pane;
  const auto tone = p.nodeMediator(p.tone);
  pane.updateSelection(tone->inspectorInfo(), tone);
  pane.timeChanged(5);
  EXPECT_EQ(pane.queuedTimeSteps(), 1) << "a step is evaluated on the inspector's queue";
  pane.workQueue().waitUntilAllOperationsAreFinished();
  processMainQueue();
  EXPECT_EQ(pane.queuedTimeSteps(), 0);
  EXPECT_NEAR(shownAudioGain(pane), 0, 1e-9);

  // A new library value: the lists are built again on the queue, and a step
  // that comes while that result is on its way queues behind it.
  animateToneGain(p);
  pane.timeChanged(10);
  EXPECT_EQ(pane.queuedTimeSteps(), 1);
  pane.workQueue().waitUntilAllOperationsAreFinished();
  pane.timeChanged(2.5);
  pane.workQueue().waitUntilAllOperationsAreFinished();
  processMainQueue();
  EXPECT_EQ(pane.queuedTimeSteps(), 0);
  EXPECT_NEAR(shownAudioGain(pane), -3, 1e-9) << "the last step shows, not the rebuild before it";
}

TEST(InspectorPane, ACheapStepTakesTheIdleQueuesTurnInPlaceBehindEveryStepOnItsWay) {
  InspectorProject p;
  animateToneGain(p);
  VQInspectorViewController pane;
  auto stepOnTheQueuesThread = [&](double seconds) {
    pane.timeChanged(seconds);
    EXPECT_EQ(pane.queuedTimeSteps(), 1) << seconds;
    pane.workQueue().waitUntilAllOperationsAreFinished();
    processMainQueue();
  };
  const auto tone = p.nodeMediator(p.tone);
  pane.updateSelection(tone->inspectorInfo(), tone);
  // A selection's first two steps go to the queue's thread: what its retimes cost is not known yet.
  stepOnTheQueuesThread(5);
  stepOnTheQueuesThread(2.5);
  EXPECT_NEAR(shownAudioGain(pane), -3, 1e-9);

  // Known to be cheap, a retime runs as the idle queue's operation here and shows at once.
  pane.timeChanged(5);
  EXPECT_EQ(pane.queuedTimeSteps(), 0);
  EXPECT_NEAR(shownAudioGain(pane), 0, 1e-9);

  // A busy queue: the step waits its turn on the queue's thread.
  QueueHold hold(pane.workQueue());
  pane.timeChanged(2.5);
  EXPECT_EQ(pane.queuedTimeSteps(), 1);
  hold.release();
  // Waiting without turning the event loop: the result stays on its way.
  while (pane.workQueue().operationCount() > 0)
    QThread::usleep(50);
  // Its result is on its way to the main thread: the next step, the queue
  // idle again, follows it there rather than overtake it.
  pane.timeChanged(5);
  EXPECT_EQ(pane.queuedTimeSteps(), 2);
  pane.workQueue().waitUntilAllOperationsAreFinished();
  processMainQueue();
  EXPECT_EQ(pane.queuedTimeSteps(), 0);
  EXPECT_NEAR(shownAudioGain(pane), 0, 1e-9) << "the last step shows";

  // Another selection's cost is its own: its first step goes to the thread again.
  const auto other = p.nodeMediator(p.tone);
  pane.updateSelection(other->inspectorInfo(), other);
  stepOnTheQueuesThread(2.5);
  EXPECT_NEAR(shownAudioGain(pane), -3, 1e-9);
}

TEST(InspectorPane, SummaryHeaderAndLocks) {
  InspectorProject p;
  VQInspectorViewController pane;
  pane.view()->resize(440, 600);
  const auto scene = p.nodeMediator(p.scene);
  pane.updateSelection(scene->inspectorInfo(), scene);
  EXPECT_FALSE(pane.titlePill()->isHidden());
  EXPECT_TRUE(pane.titleIcon()->isHidden());
  EXPECT_EQ(pane.kindLabel()->text(), "Scene");

  p.b.setMeta(p.movie, "locked", zi_value::create(vq_type_int32, std::vector<int32_t>{1}.data(), 1));
  p.doc->story()->setLibrary(VQLibrary::libraryWithLibrary(p.b.build(), p.doc->sharedStory()));
  const auto movie = p.nodeMediator(p.movie);
  pane.updateSelection(movie->inspectorInfo(), movie);
  EXPECT_TRUE(pane.titlePill()->isHidden());
  EXPECT_FALSE(pane.titleIcon()->isHidden());
  const QList<VQParamCtrl *> leaves = leafControls(pane);
  ASSERT_FALSE(leaves.isEmpty());
  for (VQParamCtrl *leaf : leaves)
    EXPECT_FALSE(leaf->view()->isEnabled()) << leaf->paramName().toStdString();

  // A summary without a handle hides every page and builds no group.
  QVariantMap headless = movie->inspectorInfo();
  QVariantMap summary = headless.value("summary").toMap();
  summary.remove("handle");
  headless.insert("summary", summary);
  pane.updateSelection(headless, movie);
  EXPECT_TRUE(pane.groupsForTab("Info").isEmpty());
  EXPECT_EQ(pane.titleLabel()->text(), summary.value("title").toString());
}

TEST(InspectorPane, ControlEventsGoToTheMediatorWithTheirTab) {
  InspectorProject p;
  VQInspectorViewController pane;
  auto recording = std::make_shared<RecordingMediator>();
  recording->setContext(p.libraryContext());
  pane.updateSelection(p.nodeMediator(p.movie)->inspectorInfo(), recording);
  VQParamCtrl *name = nullptr;
  for (VQParamCtrl *ctrl : leafControls(pane))
    if (ctrl->paramName() == "name")
      name = ctrl;
  ASSERT_TRUE(name && name->textView());
  const QString shown = name->textView()->text();
  name->textView()->setText("typed");
  pane.valueChanged({{"name", "name"}, {"value", "typed"}}, name);
  ASSERT_EQ(recording->events.size(), 1);
  EXPECT_EQ(recording->events[0].event.value("tab"), "Info");
  EXPECT_EQ(name->textView()->text(), shown) << "a refused change goes back";
  recording->accept = true;
  name->textView()->setText("kept");
  pane.valueChanged({{"name", "name"}, {"value", "kept"}}, name);
  EXPECT_EQ(name->textView()->text(), "kept");

  // Disclosure stays in the pane; activation goes on with the tab.
  VQInspectorGroupCtrl *group = pane.groupsForTab("Info").first();
  pane.effectChanged({{"action", "toggleDisclosure"}}, group);
  pane.effectChanged({{"action", "activateNode"}, {"active", false}}, group);
  ASSERT_EQ(recording->events.size(), 3);
  EXPECT_EQ(recording->events[2].kind, "effect");
  EXPECT_EQ(recording->events[2].event.value("action"), "activateNode");
  EXPECT_EQ(recording->events[2].event.value("tab"), "Info");
}

TEST(InspectorPane, TheControlCacheKeepsWhatGroupsHold) {
  InspectorProject p;
  VQInspectorViewController pane; // never shown: no control is visible
  VQParamCtrlCache &cache = VQParamCtrlCache::theCache();
  const int capacity = cache.capacity();
  cache.setCapacity(1);
  const auto movie = p.nodeMediator(p.movie);
  pane.updateSelection(movie->inspectorInfo(), movie);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (VQParamCtrl *leaf : leafControls(pane))
    EXPECT_TRUE(leaf->view()) << leaf->paramName().toStdString();
  pane.refresh();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (VQInspectorGroupCtrl *group : pane.groupsForTab("Info"))
    group->applyLayout();
  cache.setCapacity(capacity);
}

TEST(InspectorEffectGroups, GroupsOfAClosedWindowNoLongerFollowTheViewer) {
  // The window goes with its rows; its groups are deleted only at the next
  // turn of the event loop, and must not show a drag before that.
  {
    InspectorProject p;
    p.doc->makeWindowControllers();
    VQInspectorViewController *pane = windowControllerOf(*p.doc)->inspectorViewController();
    const auto movie = p.nodeMediator(p.movie);
    pane->updateSelection(movie->inspectorInfo(), movie);
    const QList<VQInspectorGroupCtrl *> fx = pane->groupsForTab("FX");
    ASSERT_TRUE(std::any_of(fx.begin(), fx.end(), [](auto *g) { return qobject_cast<VQTransformFXCtrl *>(g); }));
  }
  for (const QString &name : {VQNTransformOSCTranslationDidChangeNotification, VQNTransformOSCRotationDidChangeNotification,
                              VQNTransformOSCScaleDidChangeNotification}) {
    VQNotification note;
    note.name = name;
    note.payload = VQVector{0.25, -0.5, 0}.toVariant();
    VQNotificationCenter::defaultCenter().post(note);
  }
  processMainQueue();
}

TEST(InspectorEffectGroups, ControlsOfAnotherDocumentAreIgnored) {
  QWidget mine, theirs;
  QObject myDocument, theirDocument;
  VQDocumentRegistry::registerWindow(&mine, &myDocument);
  VQDocumentRegistry::registerWindow(&theirs, &theirDocument);
  std::unique_ptr<VQTransformFXCtrl> group(static_cast<VQTransformFXCtrl *>(
      VQTransformFXCtrl::createControllerForInfo(groupParam("Transform", "transform.group", "vertical")->data(), nullptr)));
  group->view()->setParent(&mine);
  const QVariantMap info{{"name", "rotation"}, {"type", "vector4d"}, {"vectorSize", 1}, {"unit", "degree"},
                         {"value", vector4d(0, 0, 0, 0)}};
  auto *rotation = static_cast<VQVector4DCtrl *>(VQParamCtrl::createControllerForInfo(info, group->view()));
  group->addChild(rotation);
  auto post = [](QObject *sender, double angle) {
    VQNotification note;
    note.name = VQNTransformOSCRotationDidChangeNotification;
    note.object = sender;
    note.payload = VQVector{angle, 0, 0}.toVariant();
    VQNotificationCenter::defaultCenter().post(note);
  };
  const struct {
    QWidget *window;
    double angle, shown;
  } cases[] = {{&theirs, M_PI, 0}, {&mine, M_PI / 2, 90}, {nullptr, M_PI / 4, 45}};
  for (const auto &c : cases) {
    VQViewerBase viewer(c.window);
    VQViewerTransformOSC osc;
    osc.setViewer(c.window ? &viewer : nullptr);
    post(&osc, c.angle);
    EXPECT_DOUBLE_EQ(rotation->xTextSlider()->doubleValue(), c.shown) << c.angle;
  }
  rotation->view()->setParent(nullptr);
  group->view()->setParent(nullptr);
  VQDocumentRegistry::unregisterWindow(&mine);
  VQDocumentRegistry::unregisterWindow(&theirs);
}

TEST(InspectorPane, ControlsNeverShowAsWindowsOfTheirOwn) {
  InspectorProject p;
  VQInspectorViewController pane;
  pane.view()->resize(440, 700);
  pane.view()->show();
  for (const QString &id : {p.scene, p.movie, p.pilot, p.tone, p.movie}) {
    const auto mediator = p.nodeMediator(id);
    pane.updateSelection(mediator->inspectorInfo(), mediator);
    QCoreApplication::processEvents();
    for (QWidget *window : QApplication::topLevelWidgets())
      EXPECT_TRUE(window == pane.view() || !window->isVisible())
          << window->metaObject()->className() << " " << window->objectName().toStdString();
  }
}

TEST(InspectorPane, RebuildsAndTimeUpdatesEvaluateAgainstTheLibraryReadOnTheMainThread) {
  InspectorProject p(2);
  VQInspectorViewController pane;
  const auto clip = p.clipMediator(0);
  pane.updateSelection(clip->inspectorInfo(), clip);
  auto libraryOf = [](const std::shared_ptr<VQParamMediator> &mediator) {
    const auto object = VQObjectFromVariant(mediator->context().value("library"));
    return object ? vq_query<zi_library>(object->base()) : nullptr;
  };
  // The document installs a new library value; the next time operation and
  // the next rebuild carry it in the context their work reads.
  const vq_sptr<zi_library> one = p.libraryWithPlacements(1);
  p.doc->story()->setLibrary(VQLibrary::libraryWithLibrary(one, p.doc->sharedStory()));
  pane.timeChanged(1);
  EXPECT_EQ(libraryOf(clip), one) << "set before the operation is queued";
  pane.workQueue().waitUntilAllOperationsAreFinished();
  processMainQueue();
  EXPECT_EQ(clip->context().value("time"), 1.0);

  const vq_sptr<zi_library> three = p.libraryWithPlacements(3);
  p.doc->story()->setLibrary(VQLibrary::libraryWithLibrary(three, p.doc->sharedStory()));
  pane.refresh();
  EXPECT_EQ(libraryOf(clip), three);

  // A time operation queued for one mediator stays with it when another is shown.
  QueueHold hold(pane.workQueue());
  pane.timeChanged(2);
  const auto second = p.clipMediator(1);
  pane.updateSelection(second->inspectorInfo(), second);
  hold.release();
  pane.workQueue().waitUntilAllOperationsAreFinished();
  processMainQueue();
  EXPECT_EQ(clip->context().value("time"), 2.0);
  EXPECT_EQ(second->context().value("time"), 0.0);
}
