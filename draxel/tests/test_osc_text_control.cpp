// The text control on real title graphs (create_text_graph): box drags by
// handle, the move handle, live previews against commits, the new-title
// double click, the preview copy, the styles rule, and the graph kinds.

#include "viewer/VQOSCGraph.h"
#include "viewer/VQViewerBase.h"
#include "viewer/VQViewerTextOSC.h"

#include "kit/VQNotificationCenter.h"
#include "library/VQObject.h"
#include "nodes/VQTextNode.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_library.h"
#include "vqbase/vq_text.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_timeline.h"

#include <gtest/gtest.h>

namespace {
// Checks the text control by handing it the reports its text editor would send, and by typing into
// the editor itself. TitleRig joins the control to a viewer and a TitleDelegate that records
// edits, selections and requests for new titles. A live report such as a box drag or a selection
// changes the output pin, while endEditing() or a text change also reaches the delegate as a
// commit. The tests read box size and translation back from the put-out graph, taking the graph
// out of a timeline where one owns it.
std::shared_ptr<VQObject> wrappedObject(const vq_sptr<zi_object> &object) { return VQObject::newWithObject(object); }

struct TitleDelegate : VQOSCDelegate {
  void oscDidBeginEdit(VQOSC *) override { ++begins; }
  void oscDidEndEdit(VQOSC *control) override { ends << control->outputPin(); }
  void oscSelectionChanged(const QVariantMap &info) override { selections << info; }
  // Kept apart from the selections, so a test can tell a request for a new title from a click that
  // selects a clip.
  void oscCreateText(const QVariant &request) override { creates << request; }
  void updateViewerWithOSCOutput(const std::shared_ptr<VQObject> &) override {}
  double viewerAspectRatio() const override { return 16.0 / 9.0; }
  double time() const override { return 0; }
  QVariantList clipsAtTime(double) const override { return clips; }
  std::shared_ptr<VQObject> containerGraph() const override { return nullptr; }
  int begins = 0;
  QList<std::shared_ptr<VQObject>> ends;
  QVariantList selections, creates, clips;
};

// A new title graph on each call, laid out for a project of 1920 by 1080, the same 16:9 aspect
// that the delegate reports.
vq_sptr<zi_graph> titleGraph() {
  return zi_text_generator::create_text_graph(
      vq_dict_of({{zi_text_generator::kProjectSizeKey(), vq_value_of<double>({1920.0, 1080.0})}}));
}

// A text control over an 800 x 450 viewer, 200 points per picture unit.
struct TitleRig {
  explicit TitleRig(const vq_sptr<zi_object> &edited = titleGraph()) {
    viewer.resize(800, 450);
    control.setDelegate(&delegate);
    control.setViewer(&viewer);
    control.setContext(wrappedObject(zi_context::create(zi_library::create(), 0.0, nullptr)));
    // Picture point (0, 0) is at (400, 225), the middle of the viewer, and y grows upward as in
    // the other control tests.
    control.setViewTransform(QTransform(200, 0, 0, 200, 400, 225));
    control.updateGraph(wrappedObject(edited));
    control.show();
  }
  // Builds the report of one box drag, with distances in picture units. The sender has to be the
  // control's own editor, because reports from other objects are ignored.
  QVariantMap drag(int handle, double dx, double dy) {
    return {{"dx", dx}, {"dy", dy}, {"type", "dragEvent"}, {"handle", handle}, {"shiftDown", false},
            {"sender", QVariant::fromValue(static_cast<QObject *>(control.textEditOSC()))}};
  }
  // An edited timeline puts out a timeline, so its graph is taken from there; otherwise the output
  // is the graph itself. Null when there is no output.
  vq_sptr<zi_graph> outputGraph() const {
    const vq_sptr<zi_object> o = control.outputPin() ? control.outputPin()->base() : nullptr;
    if (const vq_sptr<zi_timeline> t = vq_query<zi_timeline>(o)) return t->_graph();
    return vq_query<zi_graph>(o);
  }
  // Reads n doubles that feed a node's input, evaluated at time 0 with an empty library.
  std::vector<double> input(const vq_sptr<zi_graph> &g, const vq_sptr<zi_vpin> &pin, int n) const {
    std::vector<double> v(size_t(n), 0.0);
    readNodeInput(g, pin, zi_context::create(zi_library::create(), 0.0, nullptr), v.data(), v.size());
    return v;
  }

  VQViewerBase viewer;
  TitleDelegate delegate;
  VQViewerTextOSC control;
};
} // namespace

TEST(OSCTextControl, HandlesResizeAboutTheCentreAndMoveByHalfTheDrag) {
  // The box stays centred on the origin, so the translation takes half the drag to hold the
  // opposite edge still. For R and 0.1, the box grows by 0.05 on each side and moves by 0.05: the
  // right edge travels 0.1 and the left edge 0. L shrinks the box by 0.1 and moves it by the same
  // 0.05.
  struct Case {
    int handle;
    QSizeF grow;     // of the box
    QPointF moveBy;  // of the translation, in box units
  } cases[] = {
      {VQRectOSC::R, {0.1, 0}, {0.05, 0}},        {VQRectOSC::L, {-0.1, 0}, {0.05, 0}},
      {VQRectOSC::T, {0, 0.2}, {0, 0.1}},         {VQRectOSC::B, {0, -0.2}, {0, 0.1}},
      {VQRectOSC::TR, {0.1, 0.2}, {0.05, 0.1}},   {VQRectOSC::BL, {-0.1, -0.2}, {0.05, 0.1}},
      {VQRectOSC::POS, {0, 0}, {0.1, 0.2}},       {42, {0, 0}, {0, 0}},
  };
  for (const Case &c : cases) {
    TitleRig rig;
    ASSERT_TRUE(rig.control.textNode());
    const QRectF start = rig.control.textRect();
    ASSERT_GT(start.width(), 0);
    // The starting translation is read from the graph and not assumed to be 0, so the checks below
    // compare differences.
    const std::vector<double> t0 = rig.input(rig.control.graph(), rig.control.xformNode()->_translation_pin(), 2);
    rig.control.boxChanged(rig.drag(c.handle, 0.1, 0.2));
    const QRectF box = rig.control.textBox();
    EXPECT_NEAR(box.width(), start.width() + c.grow.width(), 1e-9) << c.handle;
    EXPECT_NEAR(box.height(), start.height() + c.grow.height(), 1e-9) << c.handle;
    EXPECT_NEAR(box.center().x(), 0, 1e-9) << c.handle;
    const vq_sptr<zi_graph> out = rig.outputGraph();
    // Even the unknown handle 42 leads to an output; it just changes neither the size nor the
    // position.
    ASSERT_TRUE(out) << c.handle;
    const std::vector<double> t1 = rig.input(out, rig.control.xformNode()->_translation_pin(), 2);
    EXPECT_NEAR(t1[0] - t0[0], c.moveBy.x(), 1e-9) << c.handle;
    EXPECT_NEAR(t1[1] - t0[1], c.moveBy.y(), 1e-9) << c.handle;
    // The size must be in the put-out graph as well as in the control, or the preview would not
    // show the drag.
    const std::vector<double> size = rig.input(out, rig.control.textNode()->text_box_pin(), 2);
    EXPECT_NEAR(size[0], box.width(), 1e-9) << c.handle;
    EXPECT_TRUE(rig.delegate.ends.isEmpty()) << c.handle; // live only
  }
}

TEST(OSCTextControl, NonFiniteDragsChangeNothing) {
  // An edge, a corner and the move handle, since one changes a single side, one both sides, and
  // one the position alone.
  for (const int handle : {int(VQRectOSC::R), int(VQRectOSC::TL), int(VQRectOSC::POS)}) {
    TitleRig rig;
    const QRectF start = rig.control.textRect();
    for (const QPointF d : {QPointF(NAN, 0.1), QPointF(0.1, INFINITY), QPointF(-INFINITY, NAN)}) {
      rig.control.boxChanged(rig.drag(handle, d.x(), d.y()));
      // Compared exactly: a refused drag must leave the rectangle as it was, even when one of its
      // two distances is finite.
      EXPECT_EQ(rig.control.textRect(), start) << handle;
      EXPECT_FALSE(rig.control.outputPin()) << handle << ": no edit is built";
    }
  }
}

TEST(OSCTextControl, ReleaseCommitsOnceAndOthersReportsAreIgnored) {
  TitleRig rig;
  QVariantMap stranger = rig.drag(VQRectOSC::R, 0.1, 0);
  // The same report as a valid drag apart from the sender, so the sender alone is the reason it is
  // ignored.
  stranger.insert("sender", QVariant::fromValue(static_cast<QObject *>(&rig.viewer)));
  rig.control.boxChanged(stranger);
  EXPECT_FALSE(rig.control.outputPin());
  rig.control.beginEditing();
  EXPECT_EQ(rig.delegate.begins, 1);
  rig.control.boxChanged(rig.drag(VQRectOSC::R, 0.1, 0));
  // Two live reports between begin and end still give one commit, made by endEditing().
  rig.control.boxChanged(rig.drag(VQRectOSC::R, 0.1, 0));
  rig.control.endEditing();
  ASSERT_EQ(rig.delegate.ends.size(), 1);
  // The commit resynchronised: the graph now holds the wider box.
  EXPECT_NEAR(rig.control.textRect().width(), rig.control.textBox().width(), 1e-9);
  EXPECT_FALSE(rig.control.graphOwner());
}

TEST(OSCTextControl, TextChangesCommitWithStylesAndSelectionsStayLive) {
  TitleRig rig;
  vq_attributed_string text(u"Hello");
  vq_text_attributes bold;
  bold.font = vq_text_font{"Liberation Sans", "Bold", 60};
  // The range is a start and a length, so {0, 5} covers the whole of "Hello" and {0, 2} further
  // down covers just "He".
  text.add_attributes({0, 5}, bold);
  QObject *editor = rig.control.textEditOSC();
  // A text change commits by itself, with no beginEditing() or endEditing() around it.
  rig.control.textChanged({{"string", QVariant::fromValue(text)}, {"sender", QVariant::fromValue(editor)}});
  ASSERT_EQ(rig.delegate.ends.size(), 1);
  EXPECT_EQ(QString::fromStdU16String(rig.control.textEditOSC()->attrString().text()), "Hello");
  // A whole-text style is stored as no styles; a partial one keeps the array.
  EXPECT_TRUE(VQViewerTextOSC::stylesApplyToWholeString(text, stylesForAttributedString(text)));
  vq_attributed_string partial(u"Hello");
  partial.add_attributes({0, 2}, bold);
  EXPECT_FALSE(VQViewerTextOSC::stylesApplyToWholeString(partial, stylesForAttributedString(partial)));
  // An empty style array counts as applying to the whole string, even for text that is styled in
  // part.
  EXPECT_TRUE(VQViewerTextOSC::stylesApplyToWholeString(partial, zi_array::create()));

  rig.control.selectionChanged({{"selectedRange", QVariantList{1, 2}}, {"sender", QVariant::fromValue(editor)}});
  EXPECT_EQ(rig.delegate.ends.size(), 1); // a selection is never committed
  EXPECT_EQ(rig.delegate.selections.size(), 1);
  // The selection does give an output for the live picture, though the number of commits stays at
  // 1.
  EXPECT_TRUE(rig.control.outputPin());
}

TEST(OSCTextControl, DoubleClickOnEmptyPictureAsksForATitleThere) {
  TitleRig rig;
  // (600, 325) is 200 and 100 points from the middle at 200 points per unit, so the request must
  // carry (1.0, 0.5). The second value is the click count.
  rig.control.mouseUp({QPointF(600, 325), 2});
  ASSERT_EQ(rig.delegate.creates.size(), 1);
  const QPointF at = rig.delegate.creates[0].toMap().value("location").toPointF();
  EXPECT_NEAR(at.x(), 1.0, 1e-9);
  EXPECT_NEAR(at.y(), 0.5, 1e-9);
  // Over a title clip nothing is asked.
  const vq_sptr<zi_clip> title = zi_clip::create(nullptr, titleGraph(), nullptr, 0.0, 5.0);
  // The control asks the delegate for the clips at the current time; with a title under the
  // pointer the double click is not a request for a new one.
  rig.delegate.clips = {QVariant::fromValue(wrappedObject(title))};
  rig.control.mouseUp({QPointF(400, 225), 2});
  EXPECT_EQ(rig.delegate.creates.size(), 1);
}

TEST(OSCTextControl, GraphKindsAndThePreviewCopy) {
  // Nothing to edit: a default title of the viewer's format.
  TitleRig rig(nullptr);
  EXPECT_TRUE(rig.control.textNode());
  EXPECT_FALSE(rig.control.graphOwner());
  // A timeline keeps its owner, and the output is a timeline.
  const vq_sptr<zi_mgraph> own = zi_mgraph::create(titleGraph());
  // Puts the title graph into a timeline, so the control has both a text node to edit and an owner
  // to keep.
  const vq_sptr<zi_timeline> timeline = zi_timeline::create(zi_timeline::create(vq_dict_of({})), own->_graph());
  TitleRig owned(timeline);
  EXPECT_EQ(owned.control.graphOwner(), timeline);
  // A move is enough to make an output, and that output must be a timeline like the object given.
  owned.control.boxChanged(owned.drag(VQRectOSC::POS, 0.1, 0));
  ASSERT_TRUE(owned.control.outputPin());
  EXPECT_TRUE(vq_query<zi_timeline>(owned.control.outputPin()->base()));

  const vq_sptr<zi_graph> graph = titleGraph();
  const std::shared_ptr<VQObject> preview = rig.control.previewPinForGraph(wrappedObject(graph));
  const vq_sptr<zi_graph> copy = vq_query<zi_graph>(preview->base());
  ASSERT_TRUE(copy);
  // Starts at 0, so a 1 afterwards can come just from the value read out of the copy.
  int32_t flag = 0;
  const vq_sptr<zi_value> v = copy->_source_of(findTextGenerator(copy, 0)->preview_pin())->_value(nullptr);
  zi_value::copy_values(v.get(), vq_type_int32, 0, &flag, 1);
  EXPECT_EQ(flag, 1);
  const std::shared_ptr<VQObject> plain = wrappedObject(zi_asset_loader::default_graph());
  // A graph without a text generator needs no copy: the same shared object comes back.
  EXPECT_EQ(rig.control.previewPinForGraph(plain), plain);
  EXPECT_TRUE(rig.control.canHandle(wrappedObject(graph)));
  EXPECT_FALSE(rig.control.canHandle(plain));
}

// Typing over a selection leaves the caret after the typed text as the
// document's selection; a caret moved by a key afterwards stays the editor's.
TEST(OSCTextControl, TypingReportsTheCaretAfterTheTypedTextAsTheSelection) {
  TitleRig rig;
  VQTextEditOSC *editor = rig.control.textEditOSC();
  ASSERT_TRUE(editor);
  // With the whole text selected, the insertion replaces it, so the caret's place depends on the
  // typed word alone.
  editor->selectAll();
  editor->insertText(QStringLiteral("LAMP"));
  ASSERT_FALSE(rig.delegate.selections.isEmpty());
  const QVariantMap typed = rig.delegate.selections.last().toMap();
  EXPECT_EQ(typed.value(QStringLiteral("updateType")).toString(), "textSelectedRangeChanged");
  // Start 4 and length 0: the caret stands after the four letters of "LAMP" with nothing selected.
  EXPECT_EQ(typed.value(QStringLiteral("selectedRange")).toList(), (QVariantList{4ull, 0ull}));
  editor->moveLeft();
  // Moving the caret by key must not send the marked kind of report again; the latest selection
  // info lacks the updateType key that typing put in.
  EXPECT_FALSE(rig.delegate.selections.last().toMap().contains(QStringLiteral("updateType")));
}
