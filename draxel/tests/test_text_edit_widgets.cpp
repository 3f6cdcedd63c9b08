// The themed text field, label and channel pop-up of the inspector's
// controls: a field commits each edit once however editing ends, and the
// pop-up draws its box, title and triangles where they belong.

#include "inspector/VQChannelPopUpButton.h"
#include "inspector/VQLabel.h"
#include "inspector/VQTextEdit.h"
#include "theme/VQColorAdditions.h"
#include "ui/VQMenu.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Two fields in a shown, active window.
struct TwoFields {
  TwoFields() {
    window.resize(300, 80);
    first = new VQTextEdit(&window);
    first->setGeometry(10, 10, 120, 22);
    second = new VQTextEdit(&window);
    second->setGeometry(150, 10, 120, 22);
    first->action = [this](VQTextEdit *field) { sent << field->text(); };
    window.show();
    window.activateWindow();
    active = QTest::qWaitForWindowActive(&window);
  }
  void clickInto(VQTextEdit *field) { QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center()); }
  QStringList sent; // outlives the window, whose fields may commit as it closes
  QWidget window;
  VQTextEdit *first = nullptr, *second = nullptr;
  bool active = false;
};
} // namespace

TEST(TextEdit, EachEditCommitsOnceHoweverItEnds) {
  TwoFields f;
  ASSERT_TRUE(f.active);
  // Return commits; the focus leaving afterwards adds nothing.
  f.clickInto(f.first);
  ASSERT_EQ(QApplication::focusWidget(), f.first);
  QTest::keyClicks(QApplication::focusWidget(), "one");
  EXPECT_TRUE(f.first->isEditing());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_FALSE(f.first->isEditing());
  f.clickInto(f.second);
  EXPECT_EQ(f.sent, QStringList{"one"});

  // Tab and a click elsewhere each commit once.
  f.clickInto(f.first);
  QTest::keyClicks(QApplication::focusWidget(), "2");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(f.sent, (QStringList{"one", "one2"}));
  f.clickInto(f.first);
  QTest::keyClicks(QApplication::focusWidget(), "3");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTest::keyClicks(QApplication::focusWidget(), "4");
  f.clickInto(f.second);
  EXPECT_EQ(f.sent, (QStringList{"one", "one2", "one23", "one234"})) << "typing after Return is a new edit";

  // A double click: the field's own handling, then the handler once.
  int doubleClicks = 0;
  QTest::mouseDClick(f.first, Qt::LeftButton, {}, f.first->rect().center());
  f.first->doubleClickHandler = [&] { ++doubleClicks; };
  QTest::mouseDClick(f.first, Qt::LeftButton, {}, f.first->rect().center());
  EXPECT_EQ(doubleClicks, 1);
}

TEST(TextEdit, ReadOnlyFieldsReadAsLabels) {
  VQTextEdit field;
  EXPECT_EQ(field.textMargins(), QMargins(4, 0, 4, 0));
  EXPECT_EQ(field.palette().color(QPalette::Text), VQAdditionsQuestionable::VQTextEditFG());
  field.setReadOnly(true);
  EXPECT_EQ(field.textMargins(), QMargins(0, 2, 0, 0));
  VQLabel label(QStringLiteral("Gain"));
  EXPECT_EQ(label.palette().color(QPalette::WindowText), VQAdditionsQuestionable::VQTextNormal());
}

TEST(ChannelPopUpButton, DrawsBoxTitleAndTriangles) {
  VQChannelPopUpButton button;
  button.resize(120, 22);
  EXPECT_EQ(button.boxRect(), QRectF(2, 0, 116, 22));
  EXPECT_TRUE(button.triangles().isNull()) << "loaded on first drawing";
  const QImage empty = button.grab().toImage();
  ASSERT_FALSE(button.triangles().isNull());
  const QRectF triangles = button.triangleRect();
  EXPECT_DOUBLE_EQ(triangles.right(), 116 - 4);
  // Without a title only the box and the triangles: the title's place is box colour.
  const QColor box = VQAdditionsQuestionable::scrollerFG();
  const QColor at = empty.pixelColor(20, 11);
  EXPECT_LE(std::abs(at.red() - box.red()) + std::abs(at.green() - box.green()), 6);
  VQMenu menu(QStringLiteral("Channel"));
  menu.addAction(QStringLiteral("Red"));
  button.setPopUpMenu(&menu);
  button.selectItemAtIndex(0);
  EXPECT_EQ(button.titleOfSelectedItem(), "Red");
  EXPECT_NE(button.grab().toImage(), empty) << "the title is drawn";
  EXPECT_DOUBLE_EQ(button.titleOrigin(QSizeF(20, 14)).x(), 12);
}
