// Typing into the inspector as a user does, in the project window: a click
// on a number field, keys to the focused widget, then a click elsewhere. Each
// case checks the value the library holds and the undo steps and their names.

#include "document_test_support.h"
#include "inspector_test_support.h"

#include "document/VQDocument.h"
#include "inspector/VQInspectorRowsView.h"
#include "inspector/VQInspectorTabBarView.h"
#include "inspector/VQInspectorViewController.h"
#include "inspector/VQParamMediator.h"
#include "inspector/VQTextSlider.h"
#include "kit/VQUndoManager.h"
#include "kit/VQVector.h"
#include "library/VQAsset.h"
#include "library/VQLibrary.h"
#include "nodes/VQParamKeys.h"
#include "shell/VQProjectWindow.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "story_view/VQStoryController.h"
#include "ui/VQOutlineView.h"
#include "ui/VQThemedViews.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_effect.h"
#include "vqbase/vq_graph.h"
#include "vqbase/vq_pbo.h"
#include "vqbase/vq_sound.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The movie of the inspector project selected in its project window, the
// window shown and active and the inspector on its FX tab.
struct TypingWindow {
  // The order matters: the controller is looked up only after the document has made its window
  // controllers, and pane must be set before showTab, which reads it.
  TypingWindow() {
    p.doc->makeWindowControllers();
    controller = windowControllerOf(*p.doc);
    window = controller->projectWindow();
    window->resize(1500, 950);
    window->show();
    window->activateWindow();
    // The result is kept in a member because googletest's fatal assertions cannot be used in a
    // constructor. Each case asserts it first, since key events go to the focus widget, and a
    // window that is not active has none.
    active = QTest::qWaitForWindowActive(window);
    p.doc->selectNodes({p.node(p.movie)}, nullptr, false, QString());
    pane = controller->inspectorViewController();
    showTab(QStringLiteral("FX"));
  }

  void showTab(const QString &identifier) {
    for (VQTabButton *button : pane->tabBarView()->activeTabs())
      if (button->identifier() == identifier)
        QTest::mouseClick(button, Qt::LeftButton);
    // row() searches the table of this tab, so a lookup on another tab needs showTab first.
    tab = identifier;
  }

  // The row of the shown tab labelled "<label>:" of the control class.
  QWidget *row(const QString &label, const char *className) const {
    // A missing table gives null just like a missing row, so callers check the returned pointer
    // before they use it.
    QWidget *table = pane->tableForTab(tab);
    if (!table)
      return nullptr;
    // The label must match exactly, colon included, and its direct parent must carry the class
    // name as object name: "Opacity" with "VQColourDialCtrl" finds the parent of the label
    // "Opacity:".
    for (QLabel *text : table->findChildren<QLabel *>())
      if (text->text() == label + QLatin1Char(':') && text->parentWidget()->objectName() == QLatin1String(className))
        return text->parentWidget();
    return nullptr;
  }
  // The index picks one number of a row that has several, such as 0 for the first component of
  // Translate. Rows with a single number use the default.
  VQTextSlider *slider(const QString &label, const char *className, int index = 0) const {
    QWidget *r = row(label, className);
    if (!r)
      return nullptr;
    for (VQTextSlider *s : r->findChildren<VQTextSlider *>())
      if (s->itemIndex() == index)
        return s;
    return nullptr;
  }

  // The FX (or Info) record of the movie as the library holds it now.
  QVariant libraryValue(const QString &uiName) const {
    // FX records are searched before the Info ones. A name found in neither gives an invalid
    // QVariant, which opacity() would turn into 0, so a missing row looks like a zero value there.
    const auto mediator = p.nodeMediator(p.movie);
    for (const QVariantList &records : {mediator->fxInfo(), mediator->generalInfo()})
      for (const QVariant &item : records)
        if (item.toMap().value(VQParamKey::uiName) == uiName)
          return item.toMap().value(VQParamKey::value);
    return {};
  }
  double opacity() const { return libraryValue(QStringLiteral("Opacity")).toDouble(); }

  // A click into the field, the keys to the widget that took the focus.
  void type(VQTextSlider *slider, const QString &keys, bool pressReturn = true) {
    type(slider->textField(), keys, pressReturn);
  }
  // A failed assertion in here returns from this function only; the calling case runs on and fails
  // at its own checks.
  void type(QLineEdit *field, const QString &keys, bool pressReturn = true) {
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    QWidget *focused = QApplication::focusWidget();
    ASSERT_EQ(focused, field);
    // Selecting everything first makes the keys replace the old text: 50 typed over 100 gives 50,
    // not a mixture of both.
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focused, keys);
    if (pressReturn)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }
  // A click on the story outline, which takes the focus.
  void clickElsewhere() {
    // The click goes to the viewport, the child widget in which a scroll area receives its mouse
    // events, close to its lower left corner. A field that had the focus loses it, which is the
    // second occasion on which it could commit.
    VQOutlineView *outline = controller->storyController()->view();
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, QPoint(2, outline->viewport()->height() - 2));
  }

  // Cases compare this with a count taken earlier instead of a fixed number. An undo lowers it by
  // one again.
  int steps() const { return p.doc->undoManager()->undoCount(); }
  QString undoTitle() const {
    window->validateMenus();
    return window->menuAction(QStringLiteral("undo:"))->text();
  }
  void undo() {
    // The menu is validated before the action is used, as a disabled QAction ignores trigger().
    window->validateMenus();
    window->menuAction(QStringLiteral("undo:"))->trigger();
    endEvent();
  }

  // Built before the constructor's body runs, which needs its document. The pointers below are
  // filled in from that document and are never deleted here.
  InspectorProject p;
  QString tab;
  VQWindowController *controller = nullptr;
  VQProjectWindow *window = nullptr;
  VQInspectorViewController *pane = nullptr;
  bool active = false;
};

// The reset button of a row: the only visible button whose tool tip starts with "Reset".
QAbstractButton *resetButton(QWidget *row) {
  // isVisible() is also false when an ancestor is hidden, so the row's tab must be the shown one.
  // Null therefore means either no such button or a hidden one, and the last case relies on the
  // latter.
  for (QAbstractButton *button : row->findChildren<QAbstractButton *>())
    if (button->toolTip().startsWith(QLatin1String("Reset")) && button->isVisible())
      return button;
  return nullptr;
}

} // namespace

// Drags Opacity, resets it, then undoes once. The drag and the reset must be two separate steps,
// each with its own name, so that the undo lands on the dragged value and not on the one before
// it.
TEST(InspectorTyping, ARowResetIsOneUndoStepBackToTheDraggedValue) {
  TypingWindow w;
  ASSERT_TRUE(w.active);
  VQTextSlider *slider = w.slider(QStringLiteral("Opacity"), "VQColourDialCtrl");
  ASSERT_TRUE(slider);
  const double start = w.opacity();
  const int steps = w.steps();

  // A drag along the number's strip.
  const QPoint strip = slider->sliderRect().center();
  QTest::mousePress(slider, Qt::LeftButton, {}, strip);
  for (int dx = 10; dx <= 60; dx += 10) {
    // The move is built by hand so that it carries what a real drag does: no button as its cause,
    // but the left button held.
    QMouseEvent move(QEvent::MouseMove, QPointF(strip.x() - dx, strip.y()), slider->mapToGlobal(QPointF(strip.x() - dx, strip.y())),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
  }
  // Released where the last move ended, 60 pixels left of the press, so the release adds no travel
  // of its own.
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(strip.x() - 60, strip.y()));
  endEvent();
  const double dragged = w.opacity();
  // Without a changed value, the undo check below could not tell the dragged value from the
  // starting one.
  ASSERT_NE(dragged, start);
  EXPECT_EQ(w.steps(), steps + 1) << "a drag is one step";

  QWidget *row = w.row(QStringLiteral("Opacity"), "VQColourDialCtrl");
  QAbstractButton *reset = resetButton(row);
  ASSERT_TRUE(reset);
  QTest::mouseClick(reset, Qt::LeftButton);
  endEvent();
  EXPECT_DOUBLE_EQ(w.opacity(), 100);
  EXPECT_EQ(w.steps(), steps + 2);
  EXPECT_EQ(w.undoTitle(), "Undo Reset Opacity");
  w.undo();
  EXPECT_DOUBLE_EQ(w.opacity(), dragged) << "Undo takes back the reset only";
  // With the reset undone, the drag is the next step to take back, and the menu names it.
  EXPECT_EQ(w.undoTitle(), "Undo Change Opacity");
}

// A field can commit on Return and again when it loses the focus. This case checks that the two
// together make one step, that an untouched field makes none, and that an undone entry is not
// committed again by the focus leaving.
TEST(InspectorTyping, ATypedValueIsOneStepAndUndoWithTheFieldFocusedStays) {
  TypingWindow w;
  ASSERT_TRUE(w.active);
  VQTextSlider *slider = w.slider(QStringLiteral("Opacity"), "VQColourDialCtrl");
  ASSERT_TRUE(slider);
  const double start = w.opacity();
  const int steps = w.steps();

  w.type(slider, QStringLiteral("50"));
  w.clickElsewhere();
  endEvent();
  EXPECT_DOUBLE_EQ(w.opacity(), 50);
  EXPECT_EQ(w.steps(), steps + 1) << "Return and the focus leaving commit once";
  EXPECT_EQ(w.undoTitle(), "Undo Change Opacity");

  // Focus leaving a field that was not typed into commits nothing.
  QTest::mouseClick(slider->textField(), Qt::LeftButton, {}, slider->textField()->rect().center());
  // Makes sure that the click below really takes the focus out of this field.
  ASSERT_EQ(QApplication::focusWidget(), slider->textField());
  w.clickElsewhere();
  endEvent();
  EXPECT_EQ(w.steps(), steps + 1);

  // Undo while the field still has the focus: the undone value stays.
  w.type(slider, QStringLiteral("25"));
  // No click elsewhere here: Return alone has committed 25, and the field must keep the focus for
  // the undo.
  endEvent();
  ASSERT_DOUBLE_EQ(w.opacity(), 25);
  ASSERT_EQ(QApplication::focusWidget(), slider->textField());
  w.undo();
  EXPECT_DOUBLE_EQ(w.opacity(), 50);
  // The field itself must go back to 50. Text left at 25 would be there to commit when the focus
  // leaves.
  EXPECT_EQ(slider->stringValue(), "50");
  w.clickElsewhere();
  endEvent();
  EXPECT_DOUBLE_EQ(w.opacity(), 50) << "the focus leaving does not bring 25 back";
  // Counted from the start: 50 adds one, 25 adds a second, the undo removes that one, and the
  // focus leaving adds none.
  EXPECT_EQ(w.steps(), steps + 1);
  w.undo();
  EXPECT_DOUBLE_EQ(w.opacity(), start);
}

TEST(InspectorTyping, RejectedEntriesLeaveTheValue) {
  TypingWindow w;
  ASSERT_TRUE(w.active);
  VQTextSlider *slider = w.slider(QStringLiteral("Opacity"), "VQColourDialCtrl");
  ASSERT_TRUE(slider);
  w.type(slider, QStringLiteral("40"));
  w.clickElsewhere();
  endEvent();
  ASSERT_DOUBLE_EQ(w.opacity(), 40);
  // Each entry is typed over 40. Refused ones are no complete expression or no finite number: "(2"
  // is never closed, and 1e400 exceeds the range of a double. Accepted ones are evaluated, so
  // 2*3+1 gives 7, and then held within the row's range, so the finite 1e300 becomes 100.
  const struct {
    const char *typed;
    double left;
    bool refused;
  } cases[] = {{"abc", 40, true},  {"(2", 40, true},   {"1e400", 40, true}, {"1/0", 40, true},
               {"nan", 40, true},  {"inf", 40, true},  {"-0", 0, false},    {"2*3+1", 7, false},
               {"5%", 5, false},   {"1e300", 100, false}};
  for (const auto &c : cases) {
    // Taken anew on every pass, because the return to 40 after an accepted entry adds a step of
    // its own.
    const int steps = w.steps();
    w.type(slider, QString::fromUtf8(c.typed));
    // Read after Return and before the focus leaves, so it tells what Return alone did with the
    // entry.
    EXPECT_EQ(slider->entryRejected(), c.refused) << c.typed;
    w.clickElsewhere();
    endEvent();
    EXPECT_DOUBLE_EQ(w.opacity(), c.left) << c.typed;
    EXPECT_EQ(w.steps(), steps + (c.refused ? 0 : 1)) << c.typed;
    // After a refusal the typed text must give way to 40, and "-0" must show as plain "0".
    EXPECT_EQ(slider->stringValue(), QString::number(c.left)) << c.typed << ": the field shows the value";
    // A refused entry has left 40 in place already.
    if (!c.refused) {
      // Back to 40 for the next entry.
      w.type(slider, QStringLiteral("40"));
      w.clickElsewhere();
      endEvent();
    }
  }
}

// Types into the first number of a vector row. A refused entry must leave the whole vector alone,
// and the same field must still accept a proper number afterwards.
TEST(InspectorTyping, NanInAVectorFieldNeverReachesTheTransform) {
  TypingWindow w;
  ASSERT_TRUE(w.active);
  VQTextSlider *x = w.slider(QStringLiteral("Translate"), "VQVector4DCtrl", 0);
  ASSERT_TRUE(x);
  const QVariant before = w.libraryValue(QStringLiteral("Translate"));
  const int steps = w.steps();
  w.type(x, QStringLiteral("nan"));
  w.clickElsewhere();
  endEvent();
  EXPECT_TRUE(x->entryRejected());
  EXPECT_EQ(w.steps(), steps);
  EXPECT_EQ(w.libraryValue(QStringLiteral("Translate")), before);

  w.type(x, QStringLiteral("12"));
  w.clickElsewhere();
  endEvent();
  const VQVector translate = w.libraryValue(QStringLiteral("Translate")).value<VQVector>();
  ASSERT_TRUE(translate.isValid());
  // The field shows pixels; the node keeps a fraction of the frame.
  EXPECT_EQ(x->stringValue(), "12");
  // The stored fraction depends on the frame's size, so it is checked only for being finite and
  // above zero.
  EXPECT_TRUE(std::isfinite(translate.at(0)) && translate.at(0) > 0);
  EXPECT_EQ(w.steps(), steps + 1);
  EXPECT_EQ(w.undoTitle(), "Undo Change Translate");
}

namespace {
// The movie's sound as its graph renders it around t: how many samples are
// not finite, or -1 when there is no sound.
int nonFiniteSamples(const InspectorProject &p, double t) {
  const vq_sptr<zi_library> library = p.doc->story()->library()->library();
  const vq_sptr<zi_asset> asset = p.node(p.movie)->asset()->asset();
  const vq_sptr<zi_graph> graph = vq_query<zi_graph>(asset ? asset->_object() : nullptr);
  if (!graph)
    return -1;
  const vq_sptr<zi_dict> options = vq_dict_of({{zi_sample::kTimescaleKey(), vq_value_of<double>({25.0})}});
  const vq_sptr<zi_sample> sample = vq_value_object<zi_sample>(graph->_value(zi_context::create(library, t, options)));
  const vq_sptr<zi_sound> sound = sample ? sample->_audio() : nullptr;
  const vq_sptr<zi_pbo> pbo = sound ? sound->_samples({0.0, sound->_time_range().y}) : nullptr;
  const vq_pixbuf buffer = pbo ? pbo->_buffer() : vq_pixbuf_empty;
  // Returning -1 instead of 0 keeps a movie without sound from passing as one without bad samples,
  // since callers expect exactly 0.
  if (!buffer.data)
    return -1;
  const auto *values = reinterpret_cast<const float *>(buffer.data);
  int bad = 0;
  // Two floats are read for each unit of the buffer's width: a width of 1000 means 2000 values.
  // The cast makes the multiplication run in size_t.
  for (size_t i = 0; i < 2 * size_t(buffer.width); ++i)
    bad += std::isfinite(values[i]) ? 0 : 1;
  return bad;
}

// Only a shown field can be clicked and take the focus. In a row with several, the first visible
// one in child order is returned.
QLineEdit *visibleField(QWidget *row) {
  for (QLineEdit *field : row->findChildren<QLineEdit *>())
    if (field->isVisible())
      return field;
  return nullptr;
}
} // namespace

// The entries here are finite, so they are not refused but held at the row's limits: 12 and -24
// for Audio Gain, 1e6 for Translate. After each limit the gain reaches, the sound is rendered to
// show that its samples are still finite.
TEST(InspectorTyping, HugeNumbersAreHeldWithinTheRowsRangeAndTheSoundStaysFinite) {
  TypingWindow w;
  ASSERT_TRUE(w.active);
  w.showTab(QStringLiteral("Info"));
  QWidget *gainRow = w.row(QStringLiteral("Audio Gain"), "VQSliderCtrl");
  ASSERT_TRUE(gainRow);
  QLineEdit *gain = visibleField(gainRow);
  ASSERT_TRUE(gain);
  const int steps = w.steps();
  w.type(gain, QStringLiteral("1e300"));
  w.clickElsewhere();
  endEvent();
  EXPECT_DOUBLE_EQ(w.libraryValue(QStringLiteral("Audio Gain")).toDouble(), 12) << "the slider's top";
  EXPECT_EQ(gain->text(), "12.00");
  EXPECT_EQ(w.steps(), steps + 1);
  EXPECT_EQ(nonFiniteSamples(w.p, 0.2), 0);
  // The same again is held at the value there is: nothing changes, no step.
  w.type(gain, QStringLiteral("500"));
  w.clickElsewhere();
  endEvent();
  EXPECT_EQ(w.steps(), steps + 1);
  // Though no value changed, the field must drop the typed 500 and show the held value again.
  EXPECT_EQ(gain->text(), "12.00");
  w.type(gain, QStringLiteral("-1e300"));
  w.clickElsewhere();
  endEvent();
  EXPECT_DOUBLE_EQ(w.libraryValue(QStringLiteral("Audio Gain")).toDouble(), -24);
  EXPECT_EQ(nonFiniteSamples(w.p, 0.2), 0);

  w.showTab(QStringLiteral("FX"));
  VQTextSlider *x = w.slider(QStringLiteral("Translate"), "VQVector4DCtrl", 0);
  ASSERT_TRUE(x);
  w.type(x, QStringLiteral("1e300"));
  w.clickElsewhere();
  endEvent();
  const VQVector translate = w.libraryValue(QStringLiteral("Translate")).value<VQVector>();
  ASSERT_TRUE(translate.isValid());
  EXPECT_DOUBLE_EQ(translate.at(0), 1e6) << "the row's own bound";
  // Only the first component was typed into, so the second must remain zero.
  EXPECT_DOUBLE_EQ(translate.at(1), 0);
  // The limit applies to the stored fraction while the field shows pixels, so the shown number
  // need not be 1e6. It only has to be finite and well short of what was typed.
  EXPECT_TRUE(std::isfinite(x->doubleValue()));
  EXPECT_LT(std::abs(x->doubleValue()), 1e300);
}

// Runs the same sequence over three control classes: no reset button at the default, one after an
// edit, then a reset that restores the shown text and hides the button again.
TEST(InspectorTyping, AResetShowsTheStoredValueAndHidesItsButtonAtOnce) {
  TypingWindow w;
  ASSERT_TRUE(w.active);
  // The last column is compared as text, so it follows each control's own format: "0.00" for the
  // slider but "0" for the vector.
  const struct {
    const char *tab, *label, *className, *typed, *shownAfter;
  } rows[] = {{"Info", "Audio Gain", "VQSliderCtrl", "4.5", "0.00"},
              {"FX", "Opacity", "VQColourDialCtrl", "40", "100"},
              {"FX", "Translate", "VQVector4DCtrl", "12", "0"}};
  for (const auto &r : rows) {
    w.showTab(QString::fromLatin1(r.tab));
    QWidget *row = w.row(QString::fromLatin1(r.label), r.className);
    ASSERT_TRUE(row) << r.label;
    // This pointer is used again after the reset, so the check relies on the row keeping its
    // widgets through both the edit and the reset.
    QLineEdit *field = visibleField(row);
    ASSERT_TRUE(field) << r.label;
    EXPECT_FALSE(resetButton(row)) << r.label << ": at its default";
    w.type(field, QString::fromLatin1(r.typed));
    w.clickElsewhere();
    endEvent();
    QAbstractButton *reset = resetButton(row);
    ASSERT_TRUE(reset) << r.label << ": shown once the value differs";
    // Counted after the typed edit, so that only the reset's own step is measured.
    const int steps = w.steps();
    QTest::mouseClick(reset, Qt::LeftButton);
    endEvent();
    EXPECT_EQ(w.steps(), steps + 1) << r.label;
    EXPECT_EQ(w.undoTitle(), QStringLiteral("Undo Reset %1").arg(QString::fromLatin1(r.label)));
    EXPECT_EQ(field->text(), QString::fromLatin1(r.shownAfter)) << r.label;
    EXPECT_FALSE(resetButton(row)) << r.label << ": gone with the reset";
  }
}
