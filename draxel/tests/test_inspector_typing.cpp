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
#include "nodes/VQParamKeys.h"
#include "shell/VQProjectWindow.h"
#include "shell/VQWindowController.h"
#include "story_view/VQStoryController.h"
#include "ui/VQOutlineView.h"
#include "ui/VQThemedViews.h"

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
  TypingWindow() {
    p.doc->makeWindowControllers();
    controller = windowControllerOf(*p.doc);
    window = controller->projectWindow();
    window->resize(1500, 950);
    window->show();
    window->activateWindow();
    active = QTest::qWaitForWindowActive(window);
    p.doc->selectNodes({p.node(p.movie)}, nullptr, false, QString());
    pane = controller->inspectorViewController();
    for (VQTabButton *button : pane->tabBarView()->activeTabs())
      if (button->identifier() == QLatin1String("FX"))
        QTest::mouseClick(button, Qt::LeftButton);
  }

  // The row of the FX tab labelled "<label>:" of the control class.
  QWidget *row(const QString &label, const char *className) const {
    QWidget *table = pane->tableForTab(QStringLiteral("FX"));
    if (!table)
      return nullptr;
    for (QLabel *text : table->findChildren<QLabel *>())
      if (text->text() == label + QLatin1Char(':') && text->parentWidget()->objectName() == QLatin1String(className))
        return text->parentWidget();
    return nullptr;
  }
  VQTextSlider *slider(const QString &label, const char *className, int index = 0) const {
    QWidget *r = row(label, className);
    if (!r)
      return nullptr;
    for (VQTextSlider *s : r->findChildren<VQTextSlider *>())
      if (s->itemIndex() == index)
        return s;
    return nullptr;
  }

  // The FX record of the movie as the library holds it now.
  QVariant libraryValue(const QString &uiName) const {
    for (const QVariant &item : p.nodeMediator(p.movie)->fxInfo())
      if (item.toMap().value(VQParamKey::uiName) == uiName)
        return item.toMap().value(VQParamKey::value);
    return {};
  }
  double opacity() const { return libraryValue(QStringLiteral("Opacity")).toDouble(); }

  // A click into the field, the keys to the widget that took the focus.
  void type(VQTextSlider *slider, const QString &keys, bool pressReturn = true) {
    QLineEdit *field = slider->textField();
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    QWidget *focused = QApplication::focusWidget();
    ASSERT_EQ(focused, field);
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focused, keys);
    if (pressReturn)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }
  // A click on the story outline, which takes the focus.
  void clickElsewhere() {
    VQOutlineView *outline = controller->storyController()->view();
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, QPoint(2, outline->viewport()->height() - 2));
  }

  int steps() const { return p.doc->undoManager()->undoCount(); }
  QString undoTitle() const {
    window->validateMenus();
    return window->menuAction(QStringLiteral("undo:"))->text();
  }
  void undo() {
    window->validateMenus();
    window->menuAction(QStringLiteral("undo:"))->trigger();
    endEvent();
  }

  InspectorProject p;
  VQWindowController *controller = nullptr;
  VQProjectWindow *window = nullptr;
  VQInspectorViewController *pane = nullptr;
  bool active = false;
};

// The reset button of a row: the only visible button whose tool tip starts with "Reset".
QAbstractButton *resetButton(QWidget *row) {
  for (QAbstractButton *button : row->findChildren<QAbstractButton *>())
    if (button->toolTip().startsWith(QLatin1String("Reset")) && button->isVisible())
      return button;
  return nullptr;
}

} // namespace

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
    QMouseEvent move(QEvent::MouseMove, QPointF(strip.x() - dx, strip.y()), slider->mapToGlobal(QPointF(strip.x() - dx, strip.y())),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
  }
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(strip.x() - 60, strip.y()));
  endEvent();
  const double dragged = w.opacity();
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
  EXPECT_EQ(w.undoTitle(), "Undo Opacity changed");
}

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
  EXPECT_EQ(w.undoTitle(), "Undo Opacity changed");

  // Focus leaving a field that was not typed into commits nothing.
  QTest::mouseClick(slider->textField(), Qt::LeftButton, {}, slider->textField()->rect().center());
  ASSERT_EQ(QApplication::focusWidget(), slider->textField());
  w.clickElsewhere();
  endEvent();
  EXPECT_EQ(w.steps(), steps + 1);

  // Undo while the field still has the focus: the undone value stays.
  w.type(slider, QStringLiteral("25"));
  endEvent();
  ASSERT_DOUBLE_EQ(w.opacity(), 25);
  ASSERT_EQ(QApplication::focusWidget(), slider->textField());
  w.undo();
  EXPECT_DOUBLE_EQ(w.opacity(), 50);
  EXPECT_EQ(slider->stringValue(), "50");
  w.clickElsewhere();
  endEvent();
  EXPECT_DOUBLE_EQ(w.opacity(), 50) << "the focus leaving does not bring 25 back";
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
  const struct {
    const char *typed;
    double left;
    bool refused;
  } cases[] = {{"abc", 40, true},  {"(2", 40, true},   {"1e400", 40, true}, {"1/0", 40, true},
               {"nan", 40, true},  {"inf", 40, true},  {"-0", 0, false},    {"2*3+1", 7, false}};
  for (const auto &c : cases) {
    const int steps = w.steps();
    w.type(slider, QString::fromUtf8(c.typed));
    EXPECT_EQ(slider->entryRejected(), c.refused) << c.typed;
    w.clickElsewhere();
    endEvent();
    EXPECT_DOUBLE_EQ(w.opacity(), c.left) << c.typed;
    EXPECT_EQ(w.steps(), steps + (c.refused ? 0 : 1)) << c.typed;
    EXPECT_EQ(slider->stringValue(), QString::number(c.left)) << c.typed << ": the field shows the value";
    if (!c.refused) {
      // Back to 40 for the next entry.
      w.type(slider, QStringLiteral("40"));
      w.clickElsewhere();
      endEvent();
    }
  }
}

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
  EXPECT_TRUE(std::isfinite(translate.at(0)) && translate.at(0) > 0);
  EXPECT_EQ(w.steps(), steps + 1);
  EXPECT_EQ(w.undoTitle(), "Undo Translate changed");
}
