// Closed and reordered inspector groups: per object and tab, changed by the
// disclosure button and by dragging, saved with the project.

#include "document/VQProjectPackage.h"
#include "inspector/VQInspectorGroupCtrl.h"
#include "inspector/VQInspectorRowsView.h"
#include "inspector/VQInspectorViewController.h"
#include "inspector/VQParamMediator.h"
#include "inspector_test_support.h"
#include "kit/VQDragInfo.h"
#include "kit/VQPackageStore.h"
#include "library/VQDragDropStash.h"
#include "library/VQObject.h"
#include "nodes/VQParam.h"
#include "shell/VQWindowController.h"

#include <QMimeData>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {
// A selection of the movie whose Info tab holds the groups A, B and C.
QVariantMap threeGroups(const std::shared_ptr<VQParamMediator> &mediator) {
  QVariantMap info = mediator->inspectorInfo();
  QVariantList tab;
  for (const char *name : {"A", "B", "C"}) {
    tab << groupParam(name, "group", "vertical")->data();
    tab << stringParam(QStringLiteral("%1 notes").arg(QLatin1String(name)), "", true, "")->data();
  }
  info.insert("Info", tab);
  return info;
}

QStringList rowNames(VQInspectorViewController &pane) {
  VQInspectorRowsView *table = pane.tableForTab("Info");
  QStringList names;
  for (int row = 0; row < pane.numberOfRows(table); ++row)
    names << pane.groupAtRow(row, table)->paramName();
  return names;
}

VQDragInfo dragOf(QObject *source, const QByteArray &bytes) {
  VQDragInfo info;
  info.source = source;
  info.data.insert(VQInspectorGroupRefType, bytes);
  return info;
}

QByteArray rowBytes(VQInspectorViewController &pane, int row) {
  std::unique_ptr<QMimeData> data(pane.pasteboardWriterForRow(pane.tableForTab("Info"), row));
  return data->data(VQInspectorGroupRefType);
}
} // namespace

TEST(InspectorGroupState, DraggingAGroupReordersTheRowsOfThatObject) {
  const struct {
    int from, to;
    QStringList order;
  } cases[] = {{0, 2, {"B", "A", "C"}}, {2, 0, {"C", "A", "B"}}};
  for (const auto &c : cases) {
    InspectorProject p;
    VQInspectorViewController pane;
    const auto movie = p.nodeMediator(p.movie);
    pane.updateSelection(threeGroups(movie), movie);
    VQInspectorRowsView *table = pane.tableForTab("Info");
    EXPECT_EQ(rowNames(pane), (QStringList{"A", "B", "C"}));
    const QByteArray bytes = rowBytes(pane, c.from);
    EXPECT_EQ(bytes.size(), 8);
    EXPECT_TRUE(pane.validateDrop(table, dragOf(table, bytes), c.to, true));
    ASSERT_TRUE(pane.acceptDrop(table, dragOf(table, bytes), c.to, true));
    EXPECT_EQ(rowNames(pane), c.order);
  }
}

TEST(InspectorGroupState, DropsThatCannotMoveAGroupAreRefused) {
  InspectorProject p;
  VQInspectorViewController pane;
  const auto movie = p.nodeMediator(p.movie);
  pane.updateSelection(threeGroups(movie), movie);
  VQInspectorRowsView *table = pane.tableForTab("Info");
  QWidget stranger;
  const QByteArray row0 = rowBytes(pane, 0);
  qint64 five = qToLittleEndian<qint64>(5);
  EXPECT_FALSE(pane.validateDrop(table, dragOf(&stranger, row0), 1, true)) << "another table";
  EXPECT_FALSE(pane.validateDrop(table, dragOf(table, row0), 1, false)) << "onto a row";
  EXPECT_FALSE(pane.validateDrop(table, dragOf(table, row0), 3, true)) << "below the last group";
  EXPECT_FALSE(pane.acceptDrop(table, dragOf(table, row0.left(7)), 1, true)) << "short data";
  EXPECT_FALSE(pane.acceptDrop(table, dragOf(table, QByteArray(reinterpret_cast<char *>(&five), 8)), 1, true))
      << "a row that is not there";
  EXPECT_FALSE(pane.groupOrderingForTab("Info"));
  EXPECT_EQ(rowNames(pane), (QStringList{"A", "B", "C"}));

  // An order stored before a group was added is extended, not read past its end.
  const QString uid = VQInspectorViewController::uidForHandle(VQVariantFromObject(pane.handle()));
  pane.updateUISettings({{"reorderedGroups", QVariantMap{{uid, QVariantMap{{"Info", QVariantList{1, 0}}}}}}});
  EXPECT_EQ(rowNames(pane), (QStringList{"B", "A", "C"}));
  ASSERT_TRUE(pane.acceptDrop(table, dragOf(table, rowBytes(pane, 2)), 0, true));
  EXPECT_EQ(rowNames(pane), (QStringList{"C", "B", "A"}));
  // Orders that are no permutation, or no integer list, show the mediator's order.
  pane.updateUISettings({{"reorderedGroups", QVariantMap{{uid, QVariantMap{{"Info", QVariantList{1, 1, 0}}}}}}});
  EXPECT_EQ(rowNames(pane), (QStringList{"A", "B", "C"}));
  for (const QVariant &bad : {QVariant("x"), QVariant(qQNaN()), QVariant(1e300), QVariant(0.5)}) {
    pane.updateUISettings({{"reorderedGroups", QVariantMap{{uid, QVariantMap{{"Info", QVariantList{bad, 0}}}}}}});
    EXPECT_FALSE(pane.groupOrderingForTab("Info")) << bad.toString().toStdString();
  }
}

TEST(InspectorGroupState, ClosedGroupsAreRememberedPerObject) {
  InspectorProject p;
  VQInspectorViewController pane;
  const auto movie = p.nodeMediator(p.movie);
  pane.updateSelection(threeGroups(movie), movie);
  VQInspectorGroupCtrl *b = pane.groupsForTab("Info")[1];
  b->toggleDisclosure();
  EXPECT_EQ(pane.closedGroupsForTab("Info"), QStringList{"B"});
  EXPECT_EQ(pane.heightOfRow(pane.tableForTab("Info"), 1), VQInspectorGroupCtrl::headerHeight);

  const auto still = p.nodeMediator(p.still);
  pane.updateSelection(threeGroups(still), still);
  EXPECT_TRUE(pane.closedGroupsForTab("Info").isEmpty());
  EXPECT_TRUE(pane.groupsForTab("Info")[1]->disclosureIsOpen());

  const auto again = p.nodeMediator(p.movie);
  pane.updateSelection(threeGroups(again), again);
  EXPECT_FALSE(pane.groupsForTab("Info")[1]->disclosureIsOpen());
  pane.groupsForTab("Info")[1]->toggleDisclosure();
  EXPECT_TRUE(pane.closedGroupsForTab("Info").isEmpty());
}

TEST(InspectorGroupState, SettingsSurviveSavingAndReopening) {
  InspectorProject p;
  p.doc->makeWindowControllers();
  VQInspectorViewController *pane = windowControllerOf(*p.doc)->inspectorViewController();
  const auto movie = p.nodeMediator(p.movie);
  pane->updateSelection(threeGroups(movie), movie);
  pane->groupsForTab("Info")[2]->toggleDisclosure();
  VQInspectorRowsView *table = pane->tableForTab("Info");
  ASSERT_TRUE(pane->acceptDrop(table, dragOf(table, rowBytes(*pane, 0)), 2, true));
  const QVariantMap saved = pane->uiSettings();
  const QString uid = VQInspectorViewController::uidForHandle(VQVariantFromObject(pane->handle()));
  EXPECT_EQ(saved.value("closedGroups").toMap().value(uid).toMap().value("Info").toStringList(), QStringList{"C"});

  const auto entries = p.doc->fileWrapperOfType(VQProjectPackage::kTypeName, nullptr);
  ASSERT_TRUE(entries);
  const QString path = p.dir.filePath("Film.vqproj");
  ASSERT_TRUE(VQPackageStore().write(path, *entries));
  VQDocument reopened;
  ASSERT_TRUE(reopened.readFromPath(path));
  reopened.makeWindowControllers();
  EXPECT_EQ(windowControllerOf(reopened)->inspectorViewController()->uiSettings(), saved);
}
