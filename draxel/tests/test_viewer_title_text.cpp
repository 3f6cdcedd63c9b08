// A title restyled in the project window as a user does it: the viewer's
// Text tool and a new title, then the inspector's Text box and Size field.

#include "editor_project.h"

#include "document/VQDocument.h"
#include "inspector/VQInspectorRowsView.h"
#include "inspector/VQInspectorTabBarView.h"
#include "inspector/VQInspectorViewController.h"
#include "inspector/VQTextSlider.h"
#include "library/VQObject.h"
#include "shell/VQProjectWindow.h"
#include "shell/VQWindowController.h"
#include "ui/VQThemedViews.h"
#include "timeline_model/VQSegmentModel.h"
#include "timeline_model/VQTrackModel.h"
#include "viewer/VQOSCGraph.h"
#include "viewer/VQPlayerOSCEdits.h"
#include "viewer/VQPlayerViewController.h"
#include "viewer/VQViewerBars.h"
#include "viewer/VQViewerTextOSC.h"

#include "vqbase/vq_text.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_text_generator.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The project window wide enough for the viewer's bars and the inspector.
struct TitleWindow {
  TitleWindow() {
    p.projectWindow->resize(1900, 1050);
    p.settle();
  }
  VQWindowController *controller() const { return windowControllerOf(*p.doc); }
  VQPlayerViewController *pane() const { return controller()->playerViewController(); }

  // The viewer's Text tool chosen from its pop-up, then a new title: a
  // title clip is added and selected.
  VQSegmentModelPtr addTitle() {
    QComboBox *tools = pane()->lowerBar()->lhs->toolsPopUp;
    QTest::mouseClick(tools, Qt::LeftButton);
    QAbstractItemView *list = tools->view();
    const QPoint at = list->visualRect(tools->model()->index(tools->findText("Text"), 0)).center();
    QTest::mouseMove(list->viewport(), at);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    // What the text control asks for on a double click on empty picture.
    VQPlayerOSCEdits::forPane(pane())->oscCreateText(QVariantMap{{QStringLiteral("location"), QPointF(0.25, -0.1)}});
    p.settle();
    p.settle();
    for (const VQTrackModelPtr &track : p.model()->tracks())
      for (const VQSegmentModelPtr &segment : track->segments())
        if (findTextGenerator(graphOf(segment), 0))
          return segment;
    return nullptr;
  }
  static vq_sptr<zi_graph> graphOf(const VQSegmentModelPtr &segment) {
    const vq_sptr<zi_clip> clip = segment && segment->clip() ? vq_query<zi_clip>(segment->clip()->base()) : nullptr;
    return clip ? clip->_graph() : nullptr;
  }
  // The title's clip as the timeline now holds it.
  vq_sptr<zi_graph> titleGraph() const {
    for (const VQTrackModelPtr &track : p.model()->tracks())
      for (const VQSegmentModelPtr &segment : track->segments())
        if (findTextGenerator(graphOf(segment), 0))
          return graphOf(segment);
    return nullptr;
  }
  QString titleText() const {
    const vq_sptr<zi_graph> g = titleGraph();
    const auto context = zi_context::create(nullptr, 0, nullptr)->_with_evaluator(g);
    return g ? QString::fromStdU16String(stringFromParams(findTextGenerator(g, 0)->params(context)).text()) : QString();
  }
  // The font size the title draws the character at.
  double sizeAt(uint32_t index) const {
    const vq_sptr<zi_graph> g = titleGraph();
    const auto context = zi_context::create(nullptr, 0, nullptr)->_with_evaluator(g);
    const auto style = findTextGenerator(g, 0)->style_at(context, {index, 1});
    return vq_query<zi_value>(style->_value_for_key(zi_text_generator::kFontSizeKey()))->element_as<double>(0);
  }

  QWidget *infoTable() {
    VQInspectorViewController *inspector = controller()->inspectorViewController();
    for (VQTabButton *button : inspector->tabBarView()->activeTabs())
      if (button->identifier() == QLatin1String("Info"))
        QTest::mouseClick(button, Qt::LeftButton);
    return inspector->tableForTab(QStringLiteral("Info"));
  }
  // The field of the row labelled "<label>:".
  QLineEdit *field(QWidget *table, const QString &label) {
    for (QLabel *text : table->findChildren<QLabel *>())
      if (text->text() == label + QLatin1Char(':') && text->isVisible())
        if (auto *slider = text->parentWidget()->findChild<VQTextSlider *>())
          return slider->textField();
    return nullptr;
  }

  EditorProject p{false, true};
};

} // namespace

// After the title's text is replaced in the inspector's Text box, Size goes
// to the whole new text, not to the characters last selected in the viewer.
TEST(ViewerTitleText, SizeAfterTheTextIsReplacedInTheInspectorGoesToTheWholeNewText) {
  TitleWindow w;
  w.p.tab->setPlayhead(9);
  w.p.settle();
  ASSERT_TRUE(w.addTitle());
  QWidget *info = nullptr;
  QPlainTextEdit *box = nullptr;
  // The inspector lists the selected title once the selection reaches it.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    info = w.infoTable();
    box = info ? info->findChild<QPlainTextEdit *>() : nullptr;
    return box && box->isVisible();
  }));
  const auto typeIntoBox = [&](const QString &text) {
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->viewport()->rect().center());
    ASSERT_EQ(QApplication::focusWidget(), box);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    w.p.settle();
  };
  typeIntoBox(QStringLiteral("THE QUARRY LIGHT"));
  ASSERT_EQ(w.titleText(), "THE QUARRY LIGHT");
  // "LIGHT" picked with the mouse in the viewer's text editor, as it reports it.
  w.p.doc->oscSelectionChanged({{QStringLiteral("updateType"), QStringLiteral("textSelectedRangeChanged")},
                                {QStringLiteral("selectedRange"), QVariantList{11ull, 5ull}}});
  w.p.settle();
  typeIntoBox(QStringLiteral("QUARRY LIGHT"));
  ASSERT_EQ(w.titleText(), "QUARRY LIGHT");

  QLineEdit *size = w.field(info, QStringLiteral("Size"));
  ASSERT_TRUE(size);
  QTest::mouseClick(size, Qt::LeftButton, {}, size->rect().center());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("90"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  w.p.settle();
  for (uint32_t i = 0; i < 12; ++i)
    EXPECT_DOUBLE_EQ(w.sizeAt(i), 90) << "character " << i << " of " << w.titleText().toStdString();
}
