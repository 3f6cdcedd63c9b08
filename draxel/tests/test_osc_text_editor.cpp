// The rectangle control and the in-viewer text editor as real widgets over a
// stand-in viewer (offscreen): hit testing of a rotated box, drag reports in
// the box's own space, typing, line ends and carets on the laid-out glyphs,
// selections by mouse and keys, deletes at the edges, and the clipboard.

#include "viewer/VQOSC.h"
#include "viewer/VQTextEditOSC.h"

#include "nodes/VQTextNode.h"

#include "vqbase/vq_text_lines.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {
// The parent control: records what the rectangle and the editor report.
struct ReportRecorder : VQOSC {
  void beginEditing() override { ++begins; }
  void endEditing() override { ++ends; }
  bool mouseUp(const VQOSCMouseEvent &) override {
    ++releases;
    return true;
  }
  void boxChanged(const QVariantMap &info) override { boxes << info; }
  void textChanged(const QVariantMap &info) override { texts << info; }
  void selectionChanged(const QVariantMap &info) override { selections << info; }
  int begins = 0, ends = 0, releases = 0;
  QList<QVariantMap> boxes, texts, selections;
};

vq_attributed_string sans(const QString &text) {
  vq_attributed_string s(text.toStdU16String());
  vq_text_attributes a;
  a.font = vq_text_font{"Liberation Sans", "Regular", 40};
  s.add_attributes({0, s.length()}, a);
  return s;
}

QString textOf(const vq_attributed_string &s) { return QString::fromStdU16String(s.text()); }

// An 800 x 600 viewer; the box (3 x 1 units, centred) shows 200 points per
// unit at the viewer's centre, and the text has 200 pixels per unit: one
// text pixel is one viewer point.
struct EditorRig {
  explicit EditorRig(const QString &text = {}, const QTransform &place = QTransform(200, 0, 0, 200, 400, 300)) {
    viewer.resize(800, 600);
    editor = new VQTextEditOSC(viewer.rect(), &viewer);
    editor->setParentOSC(&owner);
    editor->setRectangle({-1.5, -0.5, 3, 1});
    editor->setTransform(place);
    editor->pixelScale = 200;
    editor->setAttrString(sans(text));
    editor->updateText();
    viewer.show();
    editor->show();
    editor->requestRedraw();
  }
  // Viewer points (y up) to the editor widget's pixels.
  QPoint at(QPointF viewerPoint) const { return editor->widgetPointFromViewer(viewerPoint).toPoint(); }
  QPointF ofPixel(QPointF pixel) const { return editor->transformPixelToView(pixel); }
  // A viewer point on a line at x text pixels from the box's left edge.
  QPointF onLine(int line, double x) const {
    const vq_text_lines lines(editor->attrString(), 600, 200);
    const vq_text_line &l = lines.lines().at(size_t(line));
    return ofPixel({x, l.y + l.ascent / 3});
  }
  void click(QPointF viewerPoint, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(editor, Qt::LeftButton, modifiers, at(viewerPoint));
  }
  void press(QPointF p, int clicks, VQModifierFlags modifiers = VQModifierNone) {
    editor->mouseDownAt({p, clicks, modifiers});
    editor->mouseUpAt({p, clicks, modifiers});
  }
  QString text() const { return textOf(editor->attrString()); }
  VQTextRange selection() const { return editor->selectedRange(); }

  QWidget viewer;
  ReportRecorder owner;
  VQTextEditOSC *editor = nullptr;
};
} // namespace

TEST(OSCRectControl, RotatedBoxHitTestFrameAndCursors) {
  QTransform quarterTurn;
  quarterTurn.translate(400, 300);
  quarterTurn.rotate(30);
  quarterTurn.scale(100, 100);
  EditorRig rig({}, quarterTurn);
  VQTextEditOSC *e = rig.editor;
  // The frame is the rotated box's bounds grown by 9 (widget y runs down).
  const QRectF bounds = quarterTurn.mapRect(QRectF(-1.5, -0.5, 3, 1));
  EXPECT_NEAR(e->width(), bounds.width() + 18, 1.5);
  EXPECT_NEAR(e->height(), bounds.height() + 18, 1.5);
  struct Case {
    QPointF boxPoint;
    bool inside;
  } cases[] = {{{0, 0}, true}, {{1.4, 0.4}, true}, {{-1.4, -0.4}, true}, {{1.6, 0}, false}, {{0, 0.6}, false}};
  for (const Case &c : cases)
    EXPECT_EQ(e->pointInsideRect(quarterTurn.map(c.boxPoint)), c.inside) << c.boxPoint.x() << "," << c.boxPoint.y();
  // Inside the rotated box's bounds, outside the box itself.
  EXPECT_FALSE(e->pointInsideRect(bounds.topLeft() + QPointF(3, 3)));
  // Hovering each handle picks its id and a cursor; away from them there is none.
  for (int id = VQRectOSC::BL; id <= VQRectOSC::POS; ++id) {
    QTest::mouseMove(e, e->handleSquare(id).center().toPoint());
    EXPECT_EQ(e->handleId(), id);
    EXPECT_TRUE(e->cursorForHandle()) << id;
  }
  e->setHandleId(VQRectOSC::None);
  EXPECT_FALSE(e->cursorForHandle());
}

TEST(OSCRectControl, DragsReportTheMoveInTheBoxsSpaceAndDoubleClicksReset) {
  EditorRig rig; // 200 points per unit
  VQTextEditOSC *e = rig.editor;
  const QPoint right = e->handleSquare(VQRectOSC::R).center().toPoint();
  QTest::mouseMove(e, right);
  QTest::mousePress(e, Qt::LeftButton, {}, right);
  EXPECT_EQ(rig.owner.begins, 1);
  QTest::mouseMove(e, right + QPoint(40, -20));
  ASSERT_EQ(rig.owner.boxes.size(), 1);
  EXPECT_NEAR(rig.owner.boxes[0].value("dx").toDouble(), 0.2, 1e-9);
  EXPECT_NEAR(rig.owner.boxes[0].value("dy").toDouble(), 0.1, 1e-9); // y up
  EXPECT_EQ(rig.owner.boxes[0].value("handle").toInt(), VQRectOSC::R);
  EXPECT_EQ(rig.owner.boxes[0].value("type").toString(), "dragEvent");
  EXPECT_FALSE(rig.owner.boxes[0].value("shiftDown").toBool());
  // Leaving the handle during the drag keeps it.
  EXPECT_EQ(e->handleId(), VQRectOSC::R);
  QTest::mouseMove(e, right + QPoint(80, -20)); // Shift is not down: same report shape
  QTest::mouseRelease(e, Qt::LeftButton, {}, right + QPoint(80, -20));
  EXPECT_EQ(rig.owner.ends, 1);
  EXPECT_EQ(rig.owner.releases, 1); // passed on to the control
  EXPECT_EQ(e->handleId(), VQRectOSC::None);

  // A double click on a handle reports a reset and ends the edit, without a move.
  rig.owner.boxes.clear();
  const QPointF top = QTransform(200, 0, 0, 200, 400, 300).map(QPointF(0, 0.5));
  e->setHandleId(VQRectOSC::T);
  e->mouseDownAt({top, 1});
  e->mouseUpAt({top, 1});
  EXPECT_EQ(rig.owner.ends, 1); // one click without a drag ends nothing
  EXPECT_TRUE(rig.owner.boxes.isEmpty());
  e->setHandleId(VQRectOSC::T);
  e->mouseDownAt({top, 2});
  e->mouseUpAt({top, 2});
  ASSERT_EQ(rig.owner.boxes.size(), 1);
  EXPECT_EQ(rig.owner.boxes.last().value("type").toString(), "reset");
  EXPECT_EQ(rig.owner.boxes.last().value("dx").toDouble(), 0.0);
  EXPECT_EQ(rig.owner.ends, 2);
}

TEST(OSCRectControl, ScaledBoxReportsHalfTheMoveAndShiftIsReported) {
  EditorRig rig({}, QTransform(400, 0, 0, 400, 400, 300)); // two times the 200 above
  VQTextEditOSC *e = rig.editor;
  const QPointF corner = QTransform(400, 0, 0, 400, 400, 300).map(QPointF(1.5, 0.5));
  e->setHandleId(VQRectOSC::TR);
  e->mouseDownAt({corner, 1});
  e->mouseDraggedAt({corner + QPointF(40, 40), 1, VQModifierShift});
  ASSERT_EQ(rig.owner.boxes.size(), 1);
  EXPECT_NEAR(rig.owner.boxes[0].value("dx").toDouble(), 0.1, 1e-9);
  EXPECT_NEAR(rig.owner.boxes[0].value("dy").toDouble(), 0.1, 1e-9);
  EXPECT_TRUE(rig.owner.boxes[0].value("shiftDown").toBool());
}

TEST(OSCTextEditor, TypingIntoEmptyTextAndLineBreaks) {
  EditorRig rig;
  rig.editor->fontSize = 72;
  rig.editor->textFg = QColor(255, 0, 0);
  rig.editor->setFocus();
  QTest::keyClicks(rig.editor, "Hi");
  EXPECT_EQ(rig.text(), "Hi");
  ASSERT_EQ(rig.owner.texts.size(), 2);
  const vq_attributed_string typed = rig.owner.texts.last().value("string").value<vq_attributed_string>();
  EXPECT_EQ(textOf(typed), "Hi");
  const vq_text_attributes &a = typed.attributes_at(0);
  ASSERT_TRUE(a.font);
  EXPECT_EQ(a.font->family, "Helvetica");
  EXPECT_EQ(a.font->size, 72);
  ASSERT_TRUE(a.foreground);
  EXPECT_EQ(a.foreground->c[0], 1.0);
  EXPECT_EQ(rig.selection(), (VQTextRange{2, 0}));
  QTest::keyClick(rig.editor, Qt::Key_Return);
  QTest::keyClick(rig.editor, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(rig.editor, "x");
  EXPECT_EQ(rig.text(), QStringLiteral("Hi\r\nx"));
  // The new characters continue the neighbouring style.
  EXPECT_EQ(rig.editor->attrString().attributes_at(4).font->family, "Helvetica");
}

TEST(OSCTextEditor, CaretsSitOnTheLaidOutGlyphsAndALineEndStaysOnItsLine) {
  EditorRig rig(QStringLiteral("short\rlonger line"));
  const vq_text_lines lines(rig.editor->attrString(), 600, 200);
  ASSERT_EQ(lines.lines().size(), 2u);
  // Far right of the first line: its end, on that line.
  const VQTextInfo end = rig.editor->textInfoAtPoint(rig.onLine(0, 590));
  EXPECT_EQ(end.lineIdx, 0);
  EXPECT_EQ(end.charIdx, 5);
  ASSERT_TRUE(end.caretPath);
  // The caret stands at the glyphs' edge, from the descent to the ascent.
  const QPointF x0 = rig.ofPixel({lines.x_of_index(0, 5) + lines.lines()[0].x, 0});
  EXPECT_NEAR(end.caretPath->p1().x(), x0.x(), 1e-6);
  EXPECT_NEAR(end.caretPath->length(), lines.lines()[0].ascent + lines.lines()[0].descent, 1e-6);
  // A click there puts the caret on the first line; below the last line hits (0, 0) without a caret.
  rig.click(rig.onLine(0, 590));
  EXPECT_EQ(rig.selection(), (VQTextRange{5, 0}));
  EXPECT_EQ(rig.editor->textPos().lineIdx, 0);
  const VQTextInfo below = rig.editor->textInfoAtPoint(rig.ofPixel({10, 1}));
  EXPECT_EQ(below.charIdx, 0);
  EXPECT_FALSE(below.caretPath);
  // Up on the first line and down on the last leave the caret.
  QTest::keyClick(rig.editor, Qt::Key_Up);
  EXPECT_EQ(rig.selection().location, 5u);
  QTest::keyClick(rig.editor, Qt::Key_Down);
  EXPECT_EQ(rig.editor->textPos().lineIdx, 1);
  QTest::keyClick(rig.editor, Qt::Key_Down);
  EXPECT_EQ(rig.editor->textPos().lineIdx, 1);
}

TEST(OSCTextEditor, ShiftClicksMoveTheNearerEndAndArrowsDropTheSelection) {
  EditorRig rig(QStringLiteral("abcdefghij"));
  const vq_text_lines lines(rig.editor->attrString(), 600, 200);
  auto charAt = [&](int i) { return rig.onLine(0, lines.x_of_index(0, uint64_t(i)) + 0.5); };
  rig.press(charAt(2), 1);
  rig.press(charAt(8), 1, VQModifierShift);
  EXPECT_EQ(rig.selection(), (VQTextRange{2, 6}));
  struct Case {
    int at;
    VQTextRange expected;
  } cases[] = {{4, {4, 4}}, {5, {2, 3}}, {1, {1, 7}}, {9, {2, 7}}};
  for (const Case &c : cases) {
    rig.press(charAt(2), 1);
    rig.press(charAt(8), 1, VQModifierShift);
    rig.press(charAt(c.at), 1, VQModifierShift);
    EXPECT_EQ(rig.selection(), c.expected) << c.at;
  }
  // From the moving end, one step, no selection left.
  rig.press(charAt(2), 1);
  rig.press(charAt(6), 1, VQModifierShift);
  QTest::keyClick(rig.editor, Qt::Key_Right);
  EXPECT_EQ(rig.selection(), (VQTextRange{7, 0}));
  rig.press(charAt(2), 1);
  rig.press(charAt(6), 1, VQModifierShift);
  QTest::keyClick(rig.editor, Qt::Key_Left);
  EXPECT_EQ(rig.selection(), (VQTextRange{5, 0}));
}

TEST(OSCTextEditor, DeletesAtTheEdgesWordsAndTheClipboard) {
  EditorRig rig(QStringLiteral("hello world"));
  const vq_text_lines lines(rig.editor->attrString(), 600, 200);
  auto charAt = [&](int i) { return rig.onLine(0, lines.x_of_index(0, uint64_t(i)) + 0.5); };
  rig.press(charAt(0), 1);
  const int before = int(rig.owner.texts.size());
  QTest::keyClick(rig.editor, Qt::Key_Backspace);
  QTest::keyClick(rig.editor, Qt::Key_End);
  QTest::keyClick(rig.editor, Qt::Key_Delete);
  EXPECT_EQ(rig.text(), "hello world");
  EXPECT_EQ(rig.owner.texts.size(), before); // nothing changed, nothing reported
  // A double click selects the word under it.
  rig.press(charAt(8), 1);
  rig.press(charAt(8), 2);
  EXPECT_EQ(rig.selection(), (VQTextRange{6, 5}));
  QTest::keyClick(rig.editor, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "world");
  QTest::keyClick(rig.editor, Qt::Key_Delete); // a selection goes whole
  EXPECT_EQ(rig.text(), "hello ");
  QTest::keyClick(rig.editor, Qt::Key_Home);
  QTest::keyClick(rig.editor, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(rig.text(), "worldhello ");
  EXPECT_EQ(rig.selection(), (VQTextRange{5, 0}));
  // The owner shortens the text under a selection: edits stay inside it.
  QTest::keyClick(rig.editor, Qt::Key_A, Qt::ControlModifier);
  rig.editor->setAttrString(sans("ab"));
  rig.editor->updateText();
  QTest::keyClick(rig.editor, Qt::Key_Delete);
  EXPECT_EQ(rig.text(), "");
  QTest::keyClick(rig.editor, Qt::Key_Right);
  EXPECT_EQ(rig.selection(), (VQTextRange{0, 0}));
}
