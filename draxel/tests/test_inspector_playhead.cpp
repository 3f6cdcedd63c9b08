// The playhead stepped as a user steps it, with arrow keys to the focused
// timeline of the project window: the inspector's animated rows show each
// new time once its evaluation on the inspector's queue has come back.

#include "document_test_support.h"
#include "inspector_test_support.h"
#include "node_test_support.h"

#include "document/VQDocument.h"
#include "inspector/VQInspectorGroupCtrl.h"
#include "inspector/VQInspectorTabBarView.h"
#include "inspector/VQInspectorViewController.h"
#include "inspector/VQParamCtrl.h"
#include "inspector/VQParamMediator.h"
#include "inspector/VQTextSlider.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library/VQObject.h"
#include "nodes/VQParamKeys.h"
#include "shell/VQProjectWindow.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "timeline_editor/VQTimelineView.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "ui/VQTabView.h"

#include "vqbase/vq_transform.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The movie's rotation record as a mediator built at `seconds` reads it.
QVariantMap rotationAt(const InspectorProject &p, double seconds) {
  const auto mediator = VQParamMediator::initWithAssets({QVariant::fromValue(p.node(p.movie))}, p.libraryContext(seconds));
  for (const QVariant &item : mediator->fxInfo())
    if (item.toMap().value(VQParamKey::name) == QLatin1String("rotation"))
      return item.toMap();
  return {};
}

VQParamCtrl *rotationRow(VQInspectorViewController *pane) {
  for (VQInspectorGroupCtrl *group : pane->groupsForTab(QStringLiteral("FX")))
    for (VQParamCtrl *ctrl : group->children())
      if (ctrl->paramInfo().value(VQParamKey::name) == QLatin1String("rotation"))
        return ctrl;
  return nullptr;
}

} // namespace

TEST(InspectorPlayhead, ArrowKeysToTheTimelineShowTheAnimatedRowsAtTheNewTime) {
  InspectorProject p;
  // The movie's picture turns: an animated rotation in its FX tab.
  const vq_sptr<zi_node> xform = zi_node::create(zi_xform_node::kClassNameValue());
  p.b.setObject(p.movie, testLinked(testChainGraphOf(xform), xform, "rotation",
                                    testAnimatedPin("rotation", {{0, 0}, {10, 90}})));
  p.doc->story()->setLibrary(VQLibrary::libraryWithLibrary(p.b.build(), p.doc->sharedStory()));
  VQTimelineViewController *tab = showSceneInProjectWindow(p);
  ASSERT_TRUE(tab);
  VQWindowController *controller = windowControllerOf(*p.doc);
  endEvent();

  // The movie selected, its FX tab open.
  p.doc->selectNodes({p.node(p.movie)}, nullptr, false, QString());
  VQInspectorViewController *pane = controller->inspectorViewController();
  for (VQTabButton *button : pane->tabBarView()->activeTabs())
    if (button->identifier() == QLatin1String("FX"))
      QTest::mouseClick(button, Qt::LeftButton);
  VQParamCtrl *row = rotationRow(pane);
  ASSERT_TRUE(row);
  QLineEdit *field = row->view()->findChild<VQTextSlider *>()->textField();
  const QString shownAtStart = field->text();

  // Empty canvas below the rows takes the focus into the tab.
  QWidget *canvas = tab->timelineView()->canvasView();
  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(300, canvas->height() - 5));
  ASSERT_TRUE(tab->view()->isAncestorOf(QApplication::focusWidget()));
  ASSERT_EQ(pane->mediator() ? pane->mediator()->node() : nullptr, p.node(p.movie)) << "the click kept the selection";

  for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Up}) {
    const double before = tab->playhead();
    QTest::keyClick(QApplication::focusWidget(), key);
    ASSERT_NE(tab->playhead(), before) << key;
    // The timeline reports the step after the key's event; the rows follow
    // once the inspector's queue has evaluated it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.doc->currentTime() == tab->playhead(); })) << key;
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->queuedTimeSteps() == 0; })) << key;
    // The step sets only what follows time into the row's record: the rest stays as built.
    EXPECT_EQ(row->paramInfo(), rotationAt(p, tab->playhead())) << key;
  }
  EXPECT_NE(field->text(), shownAtStart) << "the field shows the turned picture's angle";
}
