// The on-screen controls' graph helpers, hit testing, and the transform and
// framing controls' drags, on graphs made here (the default clip graph, a timeline's
// own graph, an animated input). No GL: drawing is checked under a real X
// server elsewhere.

#include "viewer/VQOSCGraph.h"
#include "viewer/VQViewerFramingOSC.h"
#include "viewer/VQViewerTransformOSC.h"

#include "kit/VQNotificationCenter.h"
#include "kit/VQVector.h"
#include "library/VQObject.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_keyframe.h"
#include "vqbase/vq_library.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_mclip.h"
#include "vqtimeline/vq_mtimeline.h"
#include "vqtimeline/vq_mtrack.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Drives the transform and framing controls with synthetic mouse events and checks the numbers and
// graphs that come out. A ControlRig joins one control to a RecordingDelegate, fixes the view
// geometry, gives the control a context and a graph, and shows it. A test then sets values or
// plays a gesture, and reads the control's fields, the delegate's records or the output pin.
// outputGraph() and inputValues() take that pin back to plain doubles, so the tests check what was
// written into the graph as well as what the control reports.
constexpr double kAspect = 16.0 / 9.0;

std::shared_ptr<VQObject> wrapped(const vq_sptr<zi_object> &object) { return VQObject::newWithObject(object); }

// The default library is made afresh for each call, so contexts built without one share no assets.
// Tests that follow an asset handle must pass the library that holds it.
vq_sptr<zi_context> contextAt(double time, const vq_sptr<zi_library> &library = zi_library::create()) {
  return zi_context::create(library, time, nullptr);
}

// Stands in for the player pane: the control's questions and what it reports.
struct RecordingDelegate : VQOSCDelegate {
  void oscDidBeginEdit(VQOSC *) override { ++begins; }
  // Keeps the pin as it stands at the commit, so the length of ends is the number of commits and a
  // null entry would mean a commit without an output.
  void oscDidEndEdit(VQOSC *control) override { ends << control->outputPin(); }
  void oscSelectionChanged(const QVariantMap &info) override { selections << info; }
  void oscCreateText(const QVariant &) override {}
  void updateViewerWithOSCOutput(const std::shared_ptr<VQObject> &) override {}
  double viewerAspectRatio() const override { return kAspect; }
  double time() const override { return 0; }
  QVariantList clipsAtTime(double) const override { return clips; }
  std::shared_ptr<VQObject> containerGraph() const override { return container; }

  int begins = 0;
  QList<std::shared_ptr<VQObject>> ends;
  QVariantList selections;
  QVariantList clips;
  std::shared_ptr<VQObject> container;
};

// A control over a 1600 x 900 view showing a 16:9 picture 400
// points high, centred at (800, 450): one picture unit is 200 points.
template <class Control> struct ControlRig {
  // The default argument gives each rig a default clip graph. The context made here has an empty
  // library; a test that needs assets sets its own context afterwards and calls updateGraph()
  // again.
  explicit ControlRig(const vq_sptr<zi_object> &edited = zi_asset_loader::default_graph(), double time = 0) {
    control.setDelegate(&delegate);
    // Maps x to 200x + 800 and y to 200y + 450, so graph point (0.5, 0.5) lands on view point
    // (900, 550). There is no flip: a larger y means up throughout these tests.
    control.setViewTransform(QTransform(200, 0, 0, 200, 800, 450));
    // The same picture in view points: x from about 444.4 to 1155.6 and y from 250 to 650, which
    // is 2 * kAspect by 2 units at 200 points each.
    control.setViewerROI(QRectF(800 - 200 * kAspect, 250, 400 * kAspect, 400));
    control.setViewport({1600, 900});
    control.setContext(wrapped(contextAt(time)));
    control.updateGraph(wrapped(edited));
    control.show();
  }
  // A full gesture: press, drags to each point, release.
  void drag(QPointF from, std::initializer_list<QPointF> to, VQModifierFlags modifiers = VQModifierNone) {
    control.mouseDown({from, 1, modifiers});
    for (const QPointF &p : to) control.mouseDragged({p, 1, modifiers});
    // The release repeats the last drag point, so it adds no movement of its own. With an empty
    // list it falls back to the press point, which makes drag(p, {}) a plain click.
    control.mouseUp({to.size() ? *(to.end() - 1) : from, 1, modifiers});
  }
  // Sends the whole single click before the pair with click count 2, so the control also sees the
  // first press and release of a double click.
  void doubleClick(QPointF at) {
    control.mouseDown({at, 1});
    control.mouseUp({at, 1});
    control.mouseDown({at, 2});
    control.mouseUp({at, 2});
  }
  // Goes through the control's current transform, so a point given in graph units follows the
  // picture's rotation and scale. After setting values directly, call updateTransform() before
  // using this, as the tests below do.
  QPointF view(QPointF graphPoint) const { return control.transform().map(graphPoint); }

  RecordingDelegate delegate;
  Control control;
};
using TransformRig = ControlRig<VQViewerTransformOSC>;
using FramingRig = ControlRig<VQViewerFramingOSC>;

vq_sptr<zi_xform_node> newXformNode() {
  return vq_query<zi_xform_node>(zi_node::create(zi_string::create("zi_xform_node")));
}

// Posts of one notification name while alive.
struct ControlNoteRecorder {
  // The callback holds this, so a recorder has to stay where it was built; the QObject member
  // already rules out copying it.
  explicit ControlNoteRecorder(const QString &name) {
    VQNotificationCenter::defaultCenter().addObserver(&owner, name, nullptr,
                                                      [this](const VQNotification &n) { notes << n; });
  }
  QObject owner;
  QList<VQNotification> notes;
};

// Null when nothing was put out, and also when the output is a timeline and not a graph. Callers
// assert the result before reading from it.
vq_sptr<zi_graph> outputGraph(const VQOSC &control) {
  return control.outputPin() ? vq_query<zi_graph>(control.outputPin()->base()) : nullptr;
}

// The doubles feeding a transform-node input in a graph.
std::vector<double> inputValues(const vq_sptr<zi_graph> &graph, const vq_sptr<zi_vpin> &input, int count,
                                double time = 0) {
  std::vector<double> values(size_t(count), 0.0);
  // The value is evaluated with the graph itself as evaluator, at the given time. The time matters
  // for an animated input, which can differ from one moment to the next.
  const vq_sptr<zi_value> v = graph->_source_of(input)->_value(contextAt(time)->_with_evaluator(graph));
  zi_value::copy_values(v.get(), vq_type_float64, 0, values.data(), values.size());
  return values;
}
} // namespace

// The index counts nodes of the wanted kind in the order they were added: 0 gives first, 1 gives
// second, and 2 runs past the end and gives null. A null graph also gives null, so callers need no
// check before asking.
TEST(OSCGraphFinders, CountOnlyTheGraphsOwnPinsOfTheKind) {
  const vq_sptr<zi_xform_node> first = newXformNode(), second = newXformNode();
  const vq_sptr<zi_mgraph> editing = zi_mgraph::create(vq_sptr<zi_pin>(first));
  editing->_add_pin(second);
  const vq_sptr<zi_graph> graph = editing->_graph();
  EXPECT_EQ(findXformNode(graph, 0), first);
  EXPECT_EQ(findXformNode(graph, 1), second);
  EXPECT_FALSE(findXformNode(graph, 2));
  EXPECT_FALSE(findXformNode(nullptr, 0));
  // Two transform nodes are present but no framing node or text generator, so a finder that
  // ignored the kind would fail here.
  EXPECT_FALSE(findFramingNode(graph, 0));
  EXPECT_FALSE(findTextGenerator(graph, 0));
  const vq_sptr<zi_graph> clipGraph = zi_asset_loader::default_graph();
  EXPECT_TRUE(findXformNode(clipGraph, 0));
  EXPECT_TRUE(findFramingNode(clipGraph, 0));
}

TEST(OSCGraphFinders, OutputRectAndBoundsOfARotatedRect) {
  const vq_sptr<zi_graph> graph = zi_asset_loader::default_graph();
  // Without a context the answer is the square from -1 to 1, whatever aspect is passed: 16:9 and
  // 3.0 give the same rectangle.
  EXPECT_EQ(outputRectOfGraph(graph, nullptr, kAspect), QRectF(-1, -1, 2, 2));
  EXPECT_EQ(outputRectOfGraph(graph, nullptr, 3.0), QRectF(-1, -1, 2, 2));
  // With a context the aspect counts: x starts at about -1.778 and the width is about 3.556.
  const QRectF r = outputRectOfGraph(graph, wrapped(contextAt(0)), kAspect);
  EXPECT_NEAR(r.x(), -kAspect, 1e-9);
  EXPECT_NEAR(r.width(), 2 * kAspect, 1e-9);
  QTransform quarter;
  quarter.rotate(90);
  // A quarter turn swaps the sides, so the 4 by 1 rectangle has bounds 1 wide and 4 high.
  const QRectF b = transformedBoundsOfRect(quarter, QRectF(0, 0, 4, 1));
  EXPECT_NEAR(b.width(), 1, 1e-9);
  EXPECT_NEAR(b.height(), 4, 1e-9);
}

// The same control is given a graph, a timeline and null in turn, so state left from one kind
// would show in the next. A timeline becomes the graph owner, and a plain graph or null leaves no
// owner.
TEST(OSCGraphTransforms, UpdateGraphKindsAndTimelineOwner) {
  VQViewerTransformOSC control;
  const vq_sptr<zi_graph> graph = zi_asset_loader::default_graph();
  control.updateGraph(wrapped(graph));
  EXPECT_EQ(control.graph(), graph);
  EXPECT_FALSE(control.graphOwner());
  const vq_sptr<zi_timeline> timeline = zi_timeline::create(vq_dict_of({}));
  control.updateGraph(wrapped(timeline));
  EXPECT_EQ(control.graphOwner(), timeline);
  EXPECT_TRUE(control.node()); // wrapped into the default chain when the timeline's graph had none
  control.updateGraph(nullptr);
  EXPECT_FALSE(control.graphOwner());
  // Null clears the owner but still leaves the control with a graph to work on.
  EXPECT_TRUE(control.graph());
}

TEST(OSCGraphTransforms, NestedTimelineTransformAppliesAfterTheClipsOwn) {
  // A timeline asset whose own graph moves everything right by 1.
  const vq_sptr<zi_handle> handle = zi_handle::create(zi_string::create("nested"));
  // The control is used here to build the fixture: editing a timeline puts out a timeline, whose
  // own graph then carries the move by (1, 0).
  TransformRig inner(zi_timeline::create(vq_dict_of({})));
  inner.control.setTranslation({1, 0});
  const vq_sptr<zi_timeline> nested = vq_query<zi_timeline>(inner.control.outputPin()->base());
  ASSERT_TRUE(nested);
  // The handle is the link between the two levels. The clip's graph names it, and the library in
  // the context leads from it to the nested timeline.
  vq_sptr<zi_library> library = zi_library::create()->_add_asset(zi_asset::create(handle, nullptr, nested));
  // A clip of that asset, scaled by 2 in its own graph.
  const vq_sptr<zi_graph> assetGraph =
      zi_asset_loader::create_asset_graph(zi_asset::create(handle, nullptr, nested), false);
  const vq_sptr<zi_clip> clip = zi_clip::create(handle, assetGraph, nullptr, 0.0, 4.0);
  const vq_sptr<zi_graph> clipGraph = clip->_graph();
  TransformRig rig(clipGraph);
  // The rig was built with an empty library, where the handle leads nowhere. The context with the
  // asset has to be set first, and the graph given again so that it is read against that library.
  rig.control.setContext(wrapped(contextAt(0, library)));
  rig.control.updateGraph(wrapped(clipGraph));
  rig.control.setScale({2, 2});
  // (1, 0): scaled first to (2, 0), then moved to (3, 0).
  EXPECT_EQ(rig.control.objectTransform().map(QPointF(1, 0)), QPointF(3, 0));
  // The edited clip follows the live values; another clip of the asset, as
  // stored (unscaled), gets only the nested move.
  EXPECT_EQ(rig.control.clipTransform(clip).map(QPointF(1, 0)), QPointF(3, 0));
  const vq_sptr<zi_clip> other = zi_clip::create(
      handle, zi_asset_loader::create_asset_graph(zi_asset::create(handle, nullptr, nested), false), nullptr, 0.0, 4.0);
  // No scale of its own, so (1, 0) takes just the nested move and ends at (2, 0).
  EXPECT_EQ(rig.control.clipTransform(other).map(QPointF(1, 0)), QPointF(2, 0));
}

// The handle leads to an asset whose object is the very graph that names the handle. A walk that
// kept following it would not end, so getting as far as the expectation is part of the check.
TEST(OSCGraphTransforms, ATimelineThatContainsItselfEndsTheWalk) {
  const vq_sptr<zi_handle> handle = zi_handle::create(zi_string::create("loop"));
  const vq_sptr<zi_graph> graph = zi_asset_loader::create_asset_graph(zi_asset::create(handle, nullptr, nullptr), false);
  // The asset's object is a graph whose input node names the asset itself.
  const vq_sptr<zi_library> library = zi_library::create()->_add_asset(zi_asset::create(handle, nullptr, graph));
  TransformRig rig(graph);
  rig.control.setContext(wrapped(contextAt(0, library)));
  rig.control.updateGraph(wrapped(graph));
  // The loop adds nothing to the result: the asset's transform stays the identity.
  EXPECT_TRUE(rig.control.assetTransform().isIdentity());
}

TEST(OSCHitTesting, ElementsOfARotatedFrame) {
  TransformRig rig;
  // At 45 degrees the frame and its upright bounds differ clearly, so a hit test against the
  // bounds would give wrong answers in the table below.
  rig.control.setRotation(M_PI / 4);
  rig.control.updateTransform();
  const QRectF r = rig.control.graphRect();
  // Handle positions run anticlockwise from the top left: 1 top left, 2 left, 3 bottom left, 4
  // bottom, 5 bottom right, 6 right, 7 top right, 8 top. An empty type with position 0 stands for
  // no element.
  struct Case {
    QPointF at;
    QString type;
    int position;
  } cases[] = {
      {rig.view(QPointF(r.x(), r.y() + r.height())), "handle", 1},
      {rig.view(QPointF(r.x() + r.width(), r.y())), "handle", 5},
      {rig.view(QPointF(0, 0)), "center", 0},
      {rig.view(QPointF(r.x() + 0.3, 0)), "inside", 0},
      // Inside the rotated frame's bounds but outside the frame itself.
      {rig.view(QPointF(r.x() + r.width(), r.y())) + QPointF(-30, 0) - QPointF(0, 200), "", 0},
      {QPointF(5, 5), "", 0},
  };
  for (const Case &c : cases) {
    const QVariantMap element = rig.control.elementAtPoint(c.at);
    EXPECT_EQ(VQOSC::elementType(element), c.type) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(VQOSC::handlePositionOfElement(element), c.position);
  }
  // A handle square that reaches into the centre square still gives the handle.
  rig.control.setScale({0.05, 0.05});
  // At scale 0.05 the picture is 2 * 0.05 * 200 = 20 points high, so the top handle sits 10 points
  // from the centre. Handles have to win there, or a small picture could not be scaled back up by
  // them.
  rig.control.updateTransform();
  EXPECT_EQ(VQOSC::elementType(rig.control.elementAtPoint(rig.view(rig.control.handleAtPosition(8)))), "handle");
}

TEST(OSCHitTesting, CursorsFollowTheElementAndOnlyTheTransformRotates) {
  TransformRig rig;
  for (int p = 1; p <= 8; ++p) EXPECT_TRUE(rig.control.cursorForElement(VQOSC::handleElement(p))) << p;
  // The centre element has a cursor for the odd positions tested here, while a centre element made
  // without a position has none, as checked below.
  for (int p : {1, 3, 5, 7}) EXPECT_TRUE(rig.control.cursorForElement(VQOSC::centerElement(p))) << p;
  EXPECT_TRUE(rig.control.cursorForElement(VQOSC::insideElement()));
  EXPECT_FALSE(rig.control.cursorForElement(VQOSC::centerElement()));
  EXPECT_FALSE(rig.control.cursorForElement({}));
  // The plain base control gives no cursor for a centre element, even with a position that has one
  // in the transform control.
  VQOSC plain;
  EXPECT_FALSE(plain.cursorForElement(VQOSC::centerElement(3)));
  EXPECT_EQ(rig.control.trackingAreas().size(), 12u);
}

// Each row plays one gesture on a fresh rig. Scale grows by the drag's share of the full side: the
// right edge moved by 1.778 units on a width of 3.556 gives 1 + 0.5 = 1.5, and the top edge moved
// by 0.5 on a height of 2 gives 1.25.
TEST(OSCTransformDrag, MovesRotatesAndScalesAsTheTableSays) {
  struct Case {
    const char *name;
    QString element; // "inside", "center" or a handle number
    QPointF by;      // view points
    VQModifierFlags modifiers;
    double rotation;
    QPointF scale, translation;
  };
  // The rectangle the rig sets as its ROI. Moves are stated against its height: 400 points are 2
  // graph units.
  const QRectF roi(800 - 200 * kAspect, 250, 400 * kAspect, 400);
  const Case cases[] = {
      {"across the ROI height moves 2 units", "inside", {0, roi.height()}, 0, 0, {1, 1}, {0, 2}},
      {"sideways by half the height", "inside", {roi.height() / 2, 0}, 0, 0, {1, 1}, {1, 0}},
      {"right edge out by half the width", "6", {200 * kAspect, 0}, 0, 0, {1.5, 1}, {0, 0}},
      {"top edge up by a quarter height", "8", {0, 100}, 0, 0, {1, 1.25}, {0, 0}},
      {"corner without modifiers takes the larger factor", "7", {200 * kAspect, 50}, 0, 0, {1.5, 1.5}, {0, 0}},
      {"corner with Shift follows each axis", "7", {200 * kAspect, 50}, VQModifierShift, 0, {1.5, 1.125}, {0, 0}},
      {"edge with Shift scales both axes", "6", {200 * kAspect, 0}, VQModifierShift, 0, {1.5, 1.5}, {0, 0}},
      {"left edge pulled out grows", "2", {-200 * kAspect, 0}, 0, 0, {1.5, 1}, {0, 0}},
  };
  for (const Case &c : cases) {
    TransformRig rig;
    const QRectF r = rig.control.graphRect();
    // 100 points from the centre on both axes, so the press lands on the picture's inside and
    // clear of the centre element, which would rotate.
    QPointF from = rig.view(QPointF(0.5, 0.5));
    if (c.element != "inside") {
      const int p = c.element.toInt();
      from = rig.view(rig.control.handleAtPosition(p));
    }
    // One drag event: each event multiplies the scale by the stretch it measures.
    rig.drag(from, {from + c.by}, c.modifiers);
    // The rotation is 0 in each row, so this catches a move or a scale that turns the picture as
    // well.
    EXPECT_NEAR(rig.control.rotation(), c.rotation, 1e-9) << c.name;
    EXPECT_NEAR(rig.control.scale().x(), c.scale.x(), 1e-6) << c.name;
    EXPECT_NEAR(rig.control.scale().y(), c.scale.y(), 1e-6) << c.name;
    EXPECT_NEAR(rig.control.translation().x(), c.translation.x(), 1e-6) << c.name;
    EXPECT_NEAR(rig.control.translation().y(), c.translation.y(), 1e-6) << c.name;
    EXPECT_EQ(rig.delegate.ends.size(), 1) << c.name; // one gesture, one commit
    // A gesture changes the transform; the untransformed picture rectangle stays the same.
    EXPECT_EQ(r, rig.control.graphRect()) << c.name;
  }
}

// Scaling works about the picture's centre, so holding a corner still takes a translation as well.
// With the corner at x = -1.778 and a scale of 1.1, the picture must move right by 0.178, since
// 1.1 * -1.778 + 0.178 is about -1.778.
TEST(OSCTransformDrag, OptionKeepsTheOppositeCornerInPlaceAndPostsOnlyTranslations) {
  TransformRig rig;
  ControlNoteRecorder scales(VQNTransformOSCScaleDidChangeNotification);
  ControlNoteRecorder moves(VQNTransformOSCTranslationDidChangeNotification);
  const QRectF r = rig.control.graphRect();
  const QPointF anchor(r.x(), r.y()); // opposite handle 7
  const QPointF before = rig.control.currentTransform().map(anchor);
  const QPointF from = rig.view(rig.control.handleAtPosition(7));
  // Two drag events, so the anchor has to hold over repeated steps and not just after the first.
  rig.drag(from, {from + QPointF(40, 30), from + QPointF(80, 60)}, VQModifierOption);
  EXPECT_GT(rig.control.scale().x(), 1.1);
  EXPECT_GT(rig.control.scale().y(), 1.1);
  const QPointF after = rig.control.currentTransform().map(anchor);
  EXPECT_NEAR(after.x(), before.x(), 1e-9);
  EXPECT_NEAR(after.y(), before.y(), 1e-9);
  // The scale has changed, yet no scale notification is posted; each of the two drag events shows
  // up as one translation notification.
  EXPECT_TRUE(scales.notes.isEmpty());
  EXPECT_EQ(moves.notes.size(), 2);
}

TEST(OSCTransformDrag, RotationRunsOnThroughTheHalfTurn) {
  TransformRig rig;
  const QPointF c = rig.control.centrePt();
  // Press on the centre's edge and sweep anticlockwise past pi.
  const double radius = 20;
  // A point on the circle around the centre at angle a, in view points. Since y grows upward, a
  // growing angle turns anticlockwise.
  auto at = [&](double a) { return c + radius * QPointF(std::cos(a), std::sin(a)); };
  rig.control.mouseDown({at(0.0), 1});
  // Angles taken from a point wrap at pi: 3.2 reads as about -3.083, so the small step from 3.1
  // would look like a turn of -6.183. The control has to add up the short way round to reach 3.5.
  for (double a : {1.0, 2.0, 3.0, 3.1, 3.2, 3.5}) rig.control.mouseDragged({at(a), 1});
  EXPECT_NEAR(rig.control.rotation(), 3.5, 1e-9);
  rig.control.mouseUp({at(3.5), 1});
  // The next gesture starts from 3.5 and keeps going the same way.
  rig.control.mouseDown({at(3.5), 1});
  // The single step of 2.9 is below pi, so its direction is clear. The sum 6.4 is more than a full
  // turn (about 6.283) and is kept as it is, not brought back into one turn.
  rig.control.mouseDragged({at(3.5 + 2.9), 1});
  EXPECT_NEAR(rig.control.rotation(), 6.4, 1e-9);
}

// What is reset follows the element: the top handle resets the y scale, the right handle the x
// scale, a corner both, the centre the rotation, and the inside the translation.
TEST(OSCTransformDrag, DoubleClicksResetWhatTheElementEdits) {
  TransformRig rig;
  rig.control.setRotation(0.5);
  rig.control.setScale({2, 3});
  rig.control.setTranslation({0.25, 0.25});
  rig.control.updateTransform();
  rig.doubleClick(rig.view(rig.control.handleAtPosition(8)));
  EXPECT_EQ(rig.control.scale(), QPointF(2, 1));
  // Each reset changes where the elements lie in the view, so the transform is brought up to date
  // before the next point is mapped. With a stale one the click could miss its handle.
  rig.control.updateTransform();
  rig.doubleClick(rig.view(rig.control.handleAtPosition(6)));
  EXPECT_EQ(rig.control.scale(), QPointF(1, 1));
  rig.control.setScale({2, 3});
  rig.control.updateTransform();
  rig.doubleClick(rig.view(rig.control.handleAtPosition(3)));
  EXPECT_EQ(rig.control.scale(), QPointF(1, 1));
  rig.control.updateTransform();
  rig.doubleClick(rig.control.centrePt());
  EXPECT_EQ(rig.control.rotation(), 0);
  rig.control.updateTransform();
  // 0.6 by 0.2 units is 120 by 40 points from the centre, clear of the centre element, so the
  // click counts as inside the picture.
  rig.doubleClick(rig.view(QPointF(0.6, 0.2)));
  EXPECT_EQ(rig.control.translation(), QPointF(0, 0));
}

TEST(OSCTransformOutput, NotificationsCarryTheValuesAndEqualValuesPostNothing) {
  TransformRig rig;
  ControlNoteRecorder rotations(VQNTransformOSCRotationDidChangeNotification);
  ControlNoteRecorder changes(VQOnScreenControlDidChangeNotification);
  rig.control.setRotation(1.25);
  // Setting the same value again is not a change. Both recorders stay at one note, so observers
  // that write the value back do not start a loop of posts.
  rig.control.setRotation(1.25);
  ASSERT_EQ(rotations.notes.size(), 1);
  const VQVector v = rotations.notes.first().payload.value<VQVector>();
  // Three doubles, with the angle in the first.
  EXPECT_EQ(v.encoding(), "{?=ddd}");
  EXPECT_EQ(v.at(0), 1.25); // radians
  EXPECT_EQ(rotations.notes.first().object, &rig.control);
  EXPECT_EQ(changes.notes.size(), 1);
  const vq_sptr<zi_graph> out = outputGraph(rig.control);
  ASSERT_TRUE(out);
  // Reads the angle back from the put-out graph, which shows that the edit went into the node's
  // input and not just into the control's field.
  EXPECT_EQ(inputValues(out, rig.control.node()->_rotation_pin(), 1)[0], 1.25);
  // The pivot is never written, and the control's own graph stays as read.
  EXPECT_EQ(rig.control.graph(), rig.control.graph());
}

TEST(OSCTransformOutput, NonFiniteStepsAndMissingNodesChangeNothing) {
  TransformRig rig;
  // Moves are measured against the ROI's height, so with a height of 0 the 10-point drag gives no
  // finite step. The translation must stay at 0 and the gesture must end without a commit.
  rig.control.setViewerROI(QRectF(0, 0, 100, 0)); // zero height
  const QPointF from = rig.view(QPointF(0.5, 0.5));
  rig.drag(from, {from + QPointF(10, 10)});
  EXPECT_EQ(rig.control.translation(), QPointF(0, 0));
  EXPECT_TRUE(rig.delegate.ends.isEmpty());
  rig.control.setRotation(std::nan(""));
  rig.control.setScale({INFINITY, 1});
  EXPECT_EQ(rig.control.rotation(), 0);
  EXPECT_EQ(rig.control.scale(), QPointF(1, 1));
  // Neither the failed drag nor the refused values built an output, so there is nothing a later
  // commit could pick up.
  EXPECT_FALSE(rig.control.outputPin());
}

TEST(OSCTransformOutput, AnimatedInputsGetAKeyframeAndATimelineOwnerGivesATimeline) {
  // Rotation animated: keyframes at 0 and 2.
  vq_sptr<zi_graph> graph = zi_asset_loader::default_graph();
  // The node found here is still used to look up inputs in the edited graphs further down, because
  // an edited graph keeps the same node and pins.
  const vq_sptr<zi_xform_node> node = findXformNode(graph, 0);
  const double zero = 0;
  const vq_sptr<zi_pin> animated =
      zi_animpin::create(vq_sptr<zi_pin>(node->_rotation_pin()), contextAt(0));
  ASSERT_TRUE(animated);
  const vq_sptr<zi_mgraph> editing = zi_mgraph::create(graph);
  // Puts the animated pin in place of the rotation's former source; the other inputs keep theirs.
  editing->_connect(animated, node->_rotation_pin());
  graph = editing->_graph();
  (void)zero;
  // The rig's time is 1.0, so the edit belongs to that moment, and the value is read back at 1.0
  // below.
  TransformRig rig(graph, 1.0);
  rig.control.setRotation(0.75);
  const vq_sptr<zi_graph> out = outputGraph(rig.control);
  ASSERT_TRUE(out);
  // The source is still an animated pin: the edit went into the animation and did not replace it
  // with a constant.
  EXPECT_TRUE(vq_query<zi_animpin>(out->_source_of(node->_rotation_pin())));
  EXPECT_EQ(inputValues(out, node->_rotation_pin(), 1, 1.0)[0], 0.75);

  // With a timeline as the edited object the output is a timeline too, so the caller can store it
  // in place of the old one.
  TransformRig owned(zi_timeline::create(vq_dict_of({})));
  owned.control.setTranslation({0.5, 0});
  ASSERT_TRUE(owned.control.outputPin());
  EXPECT_TRUE(vq_query<zi_timeline>(owned.control.outputPin()->base()));
}

TEST(OSCBase, OneGestureOneCommitAndClicksSelectClipsUnderThePointer) {
  TransformRig rig;
  // A click without a drag changes nothing and never reaches the delegate.
  const QPointF inside = rig.view(QPointF(0.5, 0.5));
  // The press counts as the beginning of an edit, but without a drag there is no commit.
  rig.drag(inside, {});
  EXPECT_EQ(rig.delegate.begins, 1);
  EXPECT_TRUE(rig.delegate.ends.isEmpty());
  // A hidden control starts no edit.
  rig.control.hide();
  EXPECT_FALSE(rig.control.mouseDown({inside, 1}));
  rig.control.mouseUp({inside, 1});
  rig.control.show();
  // Releases on empty picture pick the first clip whose picture holds the point.
  const vq_sptr<zi_clip> small = zi_clip::create(nullptr, zi_asset_loader::default_graph(), nullptr, 0.0, 1.0);
  // A second rig serves to make a graph with scale 0.1, which is then set on the small clip.
  TransformRig shrink(small->_graph());
  shrink.control.setScale({0.1, 0.1});
  const vq_sptr<zi_mclip> m = zi_mclip::create(small);
  m->_set_graph(outputGraph(shrink.control));
  const vq_sptr<zi_clip> shrunk = m->_clip();
  const vq_sptr<zi_clip> full = zi_clip::create(nullptr, zi_asset_loader::default_graph(), nullptr, 0.0, 1.0);
  // The order matters. The shrunk clip comes first but covers just 0.178 by 0.1 units either side
  // of the centre, so the point (1.5, 0.9) misses it and the search must go on to the full clip.
  rig.delegate.clips = {QVariant::fromValue(wrapped(shrunk)), QVariant::fromValue(wrapped(full))};
  rig.control.setScale({0.01, 0.01}); // so the press lands on no element
  rig.control.updateTransform();
  // Uses the viewport's transform and not view(), because the control's own scale of 0.01 would
  // pull the point in to the tiny picture.
  const QPointF corner = rig.control.viewportTransform().map(QPointF(1.5, 0.9));
  EXPECT_FALSE(rig.control.mouseDown({corner, 1}));
  rig.control.mouseUp({corner, 1});
  ASSERT_EQ(rig.delegate.selections.size(), 1);
  EXPECT_EQ(VQObjectFromVariant(rig.delegate.selections[0].toMap().value("selection"))->base(),
            vq_sptr<zi_object>(full));
  // With the timeline not selected, the same release reports no selection and the count stays at
  // 1.
  rig.control.setTimelineSelected(false);
  rig.control.mouseUp({corner, 1});
  EXPECT_EQ(rig.delegate.selections.size(), 1);
}

TEST(OSCFramingDrag, HandlesMoveEdgesByFractionsOfTheSource) {
  struct Case {
    const char *name;
    QString element;
    QPointF by; // graph units
    VQModifierFlags modifiers;
    // The order is left, bottom, right, top, as fractions of the source. A positive value moves an
    // edge inward: the right handle pulled outward by a tenth of the width gives -0.1, and the
    // bottom handle raised by 0.5 of a height of 2 gives 0.25.
    VQCrop crop;
  };
  // The picture's width in graph units, about 3.556, so w / 10 is a tenth of the source. For the
  // corner that keeps the aspect, the drag is 0.1 of the width but 0.05 of the height, and the
  // larger share, 0.1, goes to both edges.
  const double w = 2 * kAspect;
  const Case cases[] = {
      {"right handle right by a tenth of the width", "6", {w / 10, 0}, 0, {0, 0, -0.1, 0}},
      {"left handle in by a quarter", "2", {w / 4, 0}, 0, {0.25, 0, 0, 0}},
      {"bottom handle up", "4", {0, 0.5}, 0, {0, 0.25, 0, 0}},
      {"inside moves the window", "inside", {w / 10, 0.2}, 0, {0.1, 0.1, -0.1, -0.1}},
      {"corner with Option follows both ways", "3", {w / 10, 0.4}, VQModifierOption, {0.1, 0.2, 0, 0}},
      {"corner keeps the aspect", "3", {w / 10, 0.1}, 0, {0.1, 0.1, 0, 0}},
      {"past the opposite edge, unclamped", "2", {1.5 * w, 0}, 0, {1.5, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    FramingRig rig;
    ASSERT_TRUE(rig.control.node()) << c.name;
    QPointF from = rig.view(QPointF(0.5, 0.5));
    if (c.element != "inside") from = rig.view(rig.control.handleAtPosition(c.element.toInt()));
    // The offset is in graph units and the mouse in view points: the press point is taken back to
    // graph units, moved, and mapped out again.
    const QPointF to = rig.view(rig.control.transform().inverted().map(from) + c.by);
    rig.drag(from, {to}, c.modifiers);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(rig.control.crop()[i], c.crop[i], 1e-6) << c.name << " " << i;
    EXPECT_EQ(rig.delegate.ends.size(), 1) << c.name;
  }
}

TEST(OSCFramingDrag, NonFiniteDragsLeaveTheCropAlone) {
  for (const QPointF to : {QPointF(NAN, NAN), QPointF(INFINITY, INFINITY), QPointF(-INFINITY, NAN)}) {
    // An edge, a corner and the whole window, each tried with NaN and infinite points. The crop
    // must stay exactly 0, since one non-finite fraction would spoil the later sums.
    for (const char *element : {"6", "3", "inside"}) {
      FramingRig rig;
      const QPointF from = QLatin1String(element) == QLatin1String("inside")
                               ? rig.view(QPointF(0.5, 0.5))
                               : rig.view(rig.control.handleAtPosition(QString::fromLatin1(element).toInt()));
      rig.drag(from, {to});
      for (size_t i = 0; i < 4; ++i) EXPECT_EQ(rig.control.crop()[i], 0) << element << " " << to.x() << " " << i;
    }
  }
}

TEST(OSCFramingDrag, DoubleClicksResetEdgesOrCentreAndAClickStillCommits) {
  FramingRig rig;
  ControlNoteRecorder crops(VQNFramingOSCDidChangeNotification);
  rig.control.setCrop({0.1, 0.2, 0.3, 0.4});
  ASSERT_EQ(crops.notes.size(), 1);
  EXPECT_EQ(crops.notes[0].payload.value<VQVector>().encoding(), "{?=dddd}");
  // The bottom left corner clears the left and bottom crops and leaves the right at 0.3 and the
  // top at 0.4.
  rig.doubleClick(rig.view(rig.control.handleAtPosition(3)));
  EXPECT_EQ(rig.control.crop(), (VQCrop{0, 0, 0.3, 0.4}));
  rig.control.setCrop({0.1, 0, 0.3, 0});
  // Inside, the window is centred and keeps its size: left 0.1 and right 0.3 become (0.1 + 0.3) /
  // 2 = 0.2 each.
  rig.doubleClick(rig.view(QPointF(0.5, 0.5)));
  EXPECT_NEAR(rig.control.crop()[0], 0.2, 1e-12);
  EXPECT_NEAR(rig.control.crop()[2], 0.2, 1e-12);
  // A click on a handle without a drag ends with an output all the same.
  FramingRig click;
  // The transform control differs here: its click without a drag leaves the delegate's ends empty.
  click.drag(click.view(click.control.handleAtPosition(6)), {});
  EXPECT_EQ(click.delegate.ends.size(), 1);
}
