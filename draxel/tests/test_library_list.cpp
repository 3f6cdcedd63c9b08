// The library pane's asset list on a real document: which rows the filters
// give and when they are filtered again, header sorting, the cells and row
// stripes as painted, times at the asset's rate, restored rows, selection
// reports, renames, double clicks, the usage and type popovers, the trim
// window's edit, and drags from and drops onto the list.

#include "browser/VQLibraryListViewController.h"
#include "browser/VQLibraryPopovers.h"
#include "browser/VQLibraryViewController.h"
#include "browser/VQTimeField.h"
#include "browser/VQTrimCtrl.h"
#include "clip_view_test_support.h"
#include "document_test_support.h"
#include "kit/VQDragInfo.h"
#include "kit/VQNotificationNames.h"
#include "kit/VQUndoManager.h"
#include "library/VQDragDropStash.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "browser/VQTagHandler.h"
#include "library/VQTagNode.h"
#include "library_pane_fixture.h"
#include "recording_document.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "story_view/VQStoryController.h"
#include "theme/VQStringAdditions.h"
#include "ui/VQOutlineView.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "timeline_model/VQTimelineModel.h"
#include "timeline_model_fixtures.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_timeline.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Builds a timeline of one track whose only segment plays one second of the handle's media.
// Storing it in a group is what makes that media count as used.
vq_sptr<zi_timeline> timelineUsing(const vq_sptr<zi_handle> &handle) {
  const std::vector<vq_sptr<zi_object>> tracks{tmfix::track({tmfix::segment(0, 1, 0, 1, {}, tmfix::clip(handle, 0, 1))})};
  return zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_from(tracks)}}));
}

vq_sptr<zi_object> number(double value) { return vq_value_of<double>({value}); }
vq_sptr<zi_object> text(const char *value) { return zi_string::create(value); }

// Film > Pilot (show) > INT. HOUSE (scene) > Shot 1A, 1B, 1C; the Cut
// timeline under the show uses "take". The media bin holds an empty folder,
// a folder with "roll", the movie "take" (0-10 s), a still, a web link, a
// locked clip, an unfinished import and a title.
struct ListProject {
  // Declared first, so it is constructed before the document and destroyed after it. Tests read
  // the alerts and opened URLs from its presenter.
  ScriptedPresenterScope scope;
  LibraryBuilder b;
  // Library ids rather than nodes: an id stays usable after an edit or undo, and node() looks up
  // the current node for it.
  QString film, show, scene, shot1, shot2, shot3, bin, empty, dailies, roll, take, photo, site, held, stub, caption, cut;
  std::shared_ptr<VQDocument> doc;
  // Both pointers are borrowed from the document's window controller, so they are valid only while
  // doc lives.
  VQLibraryViewController *pane = nullptr;
  VQLibraryListViewController *list = nullptr;

  // The add order is the sibling order, and the row tests expect exactly that order when nothing
  // is sorted. Adding or moving an entry here therefore changes the expected lists below.
  ListProject() {
    film = b.add({}, "Film", "Project");
    show = b.add(film, "Pilot", "Show");
    scene = b.add(show, "INT. HOUSE", "Scene");
    shot1 = b.add(scene, "Shot 1A", "Shot");
    shot2 = b.add(scene, "Shot 1B", "Shot");
    shot3 = b.add(scene, "Shot 1C", "Shot");
    bin = b.add(film, "Media", "MediaBin");
    empty = b.add(bin, "Empty", "MediaFolder");
    dailies = b.add(bin, "Dailies", "MediaFolder");
    roll = b.add(dailies, "roll", "Clip", "video", mediaGraph());
    take = b.add(bin, "take", "Clip", "video", mediaGraph());
    b.setMeta(take, "start", number(0));
    b.setMeta(take, "end", number(10));
    b.setMeta(take, "url", text("/nowhere/take.mov"));
    photo = b.add(bin, "photo", "Clip", "image");
    // The single non-zero start in the bin, which gives the sort on "start" a clear first row.
    b.setMeta(photo, "start", number(1));
    site = b.add(bin, "site", "Clip", "external");
    b.setMeta(site, "url", text("https://example.org/page"));
    held = b.add(bin, "held", "Clip", "video", mediaGraph());
    b.setMeta(held, "locked", text("1"));
    stub = b.add(bin, "loading", "Clip", "video");
    b.setMeta(stub, "status", number(1));
    caption = b.add(bin, "caption", "TextClip");
    // Needs take's asset to exist already, because the timeline refers to its handle. This one
    // reference is what the usage tests find.
    cut = b.add(show, "Cut", "Group", "", timelineUsing(b.asset(take)->_handle()));
    doc = documentWithLibrary(b.build());
    // The pane belongs to the window controller, so it can be fetched only after this call.
    doc->makeWindowControllers();
    pane = windowControllerOf(*doc)->libraryViewController();
    // The window gets a real size and is shown, because the tests paint rows, ask for their
    // rectangles and send mouse clicks into them.
    pane->view()->window()->resize(1400, 800);
    pane->view()->window()->show();
    pane->showIconView(false);
    list = pane->listCtrl;
    // Turned off so that the rows depend on the type and search filters alone.
    list->setTagFiltering(false);
  }
  // Reads the story's current library at each call, so after an edit the result reflects the new
  // state. Tests compare it directly with nodes the list returns.
  VQStoryNodePtr node(const QString &id) const {
    const vq_sptr<zi_library> library = doc->story()->library()->library();
    return doc->story()->nodeWithNode(library->_node(VQEngineString(id)), library);
  }
  // The rows directly under the view root (or a node), in order.
  QStringList rows(const QModelIndex &parent = {}) const {
    QStringList names;
    for (int i = 0; i < list->rowCount(parent); ++i) names << list->nodeForIndex(list->index(i, 0, parent))->name();
    return names;
  }
  // The row of that name as the list shows it now.
  VQStoryNodePtr shown(const QString &name) const {
    // indexBelow steps through visible rows at any depth, so a node inside a collapsed parent is
    // not found and the result is null.
    for (QModelIndex row = list->index(0, 0); row.isValid(); row = pane->listView->indexBelow(row))
      if (list->nodeForIndex(row)->name() == name) return list->nodeForIndex(row);
    return nullptr;
  }
  // Takes the column by key and asks the list for its number, so tests do not depend on where a
  // column sits. A node without a row gives an index that is of no use for clicks.
  QModelIndex cell(const QString &id, const QString &column) const {
    return list->indexForNode(node(id), list->columnOf(column));
  }
  // An empty id clears the view root. The root is set before the refresh, since the refresh builds
  // the rows from it.
  void view(const QString &id) {
    list->setViewRoot(id.isEmpty() ? nullptr : node(id));
    list->refresh();
  }
  // Collects the "title" of each recorded notification in order. A test that compares the whole
  // list thereby also checks how many changes were announced.
  QStringList titles(const NoteRecorder &notes) const {
    QStringList result;
    for (const VQNotification &note : notes.notes) result << note.userInfo.value("title").toString();
    return result;
  }
};

// Records the selections the list reports.
class SelectionRecorder : public VQDocumentProtocol {
public:
  void updateAssets(const QVariantMap &) override {}
  void tagsChanged() override {}
  VQStory *story() override { return nullptr; }
  // Writes a report as comma-joined names, the word "root" if the root changes too, and the
  // settings key. Selecting take and photo gives "take,photo selected.asset".
  void selectNodes(const QList<VQStoryNodePtr> &nodes, QObject *, bool changeRoot, const QString &key) override {
    QStringList names;
    for (const auto &n : nodes) names << n->name();
    reports << names.join(',') + (changeRoot ? " root " : " ") + key;
  }
  QStringList reports;
};

// Builds a drag with a single format that claims to come from this process, file drags included.
// Without modifiers it stands for a plain drag; VQModifierOption asks for a copy.
VQDragInfo dragOf(const QString &format, const QByteArray &data, VQModifierFlags modifiers = VQModifierNone) {
  VQDragInfo info;
  info.data.insert(format, data);
  info.fromThisProcess = true;
  info.modifiers = modifiers;
  return info;
}

// Searches depth first, the node itself before its children, and returns the first match. A null
// root or an unknown name gives null.
VQTagNodePtr tagNamed(const VQTagNodePtr &root, const QString &name) {
  if (!root) return nullptr;
  if (root->name == name) return root;
  for (const auto &child : root->children())
    if (auto found = tagNamed(child, name)) return found;
  return nullptr;
}
} // namespace

TEST(LibraryListRows, FiltersSearchAndTypesGiveTheRows) {
  ListProject p;
  p.view(p.bin);
  // The title clip is never listed; everything else of the bin is, tree-wise.
  EXPECT_EQ(p.rows(), (QStringList{"Empty", "Dailies", "take", "photo", "site", "held", "loading"}));
  struct Row {
    QStringList types;
    QString search;
    QStringList expected;
  };
  // No types at all give no rows, whereas "all" gives every kind. With a type filter and no search
  // text the folders stay even if nothing in them matches: Empty is listed for "video". The web
  // link is neither video nor image, so site drops out there. "TAK" finding take shows that case
  // is ignored.
  const QList<Row> table = {
      {{}, "", {}},
      {{"story group"}, "", {"Empty", "Dailies"}},
      {{"video"}, "", {"Empty", "Dailies", "take", "held", "loading"}},
      {{"image", "audio"}, "", {"Empty", "Dailies", "photo"}},
      {{"all"}, "TAK", {"take"}},
      // A folder without the text gives way to its children that have it.
      {{"all"}, "roll", {"roll"}},
  };
  for (const Row &row : table) {
    // Both filters are set for each case, so nothing carries over from the case before. The rows
    // are read after the refresh.
    p.list->setTypeFilter(row.types);
    p.list->setSearchFilter(row.search);
    p.list->refresh();
    EXPECT_EQ(p.rows(), row.expected) << row.types.join('+').toStdString() << " / " << row.search.toStdString();
  }
}

TEST(LibraryListRows, ChildrenAreFilteredOnceUntilTheCacheIsCleared) {
  ListProject p;
  const VQStoryNodePtr bin = p.node(p.bin), empty = p.node(p.empty);
  // Building the project has already run the filter, so the test counts from here instead of from
  // zero.
  const int before = p.list->filterRuns();
  p.list->itemsForView(bin);
  p.list->itemsForView(bin);
  EXPECT_EQ(p.list->filterRuns(), before + 1) << "a node with rows is answered from the cache";
  // Two questions about the empty folder add two runs: one for the bin plus these two makes before
  // + 3.
  p.list->itemsForView(empty);
  p.list->itemsForView(empty);
  EXPECT_EQ(p.list->filterRuns(), before + 3) << "a node without rows is filtered at every question";
  // The bin is asked once more before the count is taken, so the check below holds whether or not
  // the questions about the other folder left its entry in place.
  p.list->itemsForView(bin);
  const int afterBin = p.list->filterRuns();
  p.list->itemsForView(bin);
  EXPECT_EQ(p.list->filterRuns(), afterBin);
  // Clearing costs exactly one new run at the next question; the answer is then cached again.
  p.list->clearCache();
  p.list->itemsForView(bin);
  EXPECT_EQ(p.list->filterRuns(), afterBin + 1);
  // A refresh filters each listed node once, however often the view asks.
  p.view(p.film);
  const int refreshed = p.list->filterRuns();
  // rowCount is what a view asks over and over while laying out and painting, so it must be
  // answered without filtering.
  for (int i = 0; i < 5; ++i) p.list->rowCount(p.cell(p.show, "name"));
  EXPECT_EQ(p.list->filterRuns(), refreshed);
}

TEST(LibraryListRows, HeaderClicksSortAndResetSortRestoresTheStoryOrder) {
  ListProject p;
  p.view(p.bin);
  QHeaderView *header = p.pane->listView->header();
  struct Row {
    const char *column;
    Qt::SortOrder order;
    QStringList expected;
  };
  // In the "start" case photo leads with its 1, and the other six rows, take with its 0 among
  // them, keep the bin's own order.
  const QList<Row> table = {
      {"name", Qt::AscendingOrder, {"Dailies", "Empty", "held", "loading", "photo", "site", "take"}},
      {"name", Qt::DescendingOrder, {"take", "site", "photo", "loading", "held", "Empty", "Dailies"}},
      // Numbers as numbers; rows without a start first.
      {"start", Qt::DescendingOrder, {"photo", "Empty", "Dailies", "take", "site", "held", "loading"}},
  };
  for (const Row &row : table) {
    // Setting the indicator makes the header emit the same signal as a click. No refresh follows,
    // so the list has to re-sort in response to that signal.
    header->setSortIndicator(p.list->columnOf(row.column), row.order);
    EXPECT_EQ(p.rows(), row.expected) << row.column;
    // A new sort replaces the previous one instead of adding to it. The assertion also guards the
    // [0] below.
    ASSERT_EQ(p.list->sortDescriptors().size(), 1);
    EXPECT_EQ(p.list->sortDescriptors()[0].key, row.column);
  }
  p.pane->resetAssetListSort();
  EXPECT_TRUE(p.list->sortDescriptors().isEmpty());
  EXPECT_EQ(p.rows(), (QStringList{"Empty", "Dailies", "take", "photo", "site", "held", "loading"}));
  // The column menu: every column, then "Reset Sort"; the name stays shown.
  QStringList items;
  for (QAction *item : p.pane->columnMenu->actions()) items << item->text();
  EXPECT_EQ(items.first(), "Name");
  EXPECT_EQ(items.last(), "Reset Sort");
  QAction *name = p.pane->columnMenu->actions().first();
  // Triggering the entry for column 0 must leave that column visible; it holds the names and the
  // tree.
  name->trigger();
  EXPECT_FALSE(p.pane->listView->isColumnHidden(0));
  // Uses a column number as an index into the menu, which works because the menu lists the columns
  // first and in column order.
  QAction *tags = p.pane->columnMenu->actions().at(p.list->columnOf("tags"));
  tags->trigger();
  EXPECT_TRUE(p.pane->listView->isColumnHidden(p.list->columnOf("tags")));
  EXPECT_FALSE(tags->isChecked());
}

TEST(LibraryListCells, TextTimesAndStripesAsPainted) {
  ListProject p;
  p.view(p.bin);
  const VQStoryNodePtr take = p.node(p.take);
  // No "timescale": 30000/1001, not 30.
  const QString hour = VQAdditions::timecodeWithTimeInSeconds(3600, 30000.0 / 1001.0);
  // If both rates gave the same text, the check of the start column below would prove nothing.
  ASSERT_NE(hour, VQAdditions::timecodeWithTimeInSeconds(3600, 30));
  take->setValue(3600.0, "start");
  EXPECT_EQ(p.list->textForColumn(take, "start"), hour);
  // The web address is shown without its scheme and host, though the node keeps all of it.
  EXPECT_EQ(p.list->textForColumn(p.node(p.site), "url"), "/page");
  EXPECT_EQ(p.list->textForColumn(p.node(p.stub), "start"), "") << "no times while importing";
  // take appears in the Cut timeline and photo in none, so the two cells must differ. The role
  // carries the flag for the painted mark; used() gives the same answer as text.
  EXPECT_EQ(p.list->data(p.cell(p.take, "used"), VQLibraryListViewController::UsedRole).toBool(), true);
  EXPECT_EQ(p.node(p.take)->used(), "1");
  EXPECT_EQ(p.list->data(p.cell(p.photo, "used"), VQLibraryListViewController::UsedRole).toBool(), false);
  // An unfinished import is set apart by the colour of its name.
  EXPECT_NE(p.list->data(p.cell(p.stub, "name"), Qt::ForegroundRole).value<QColor>(),
            p.list->data(p.cell(p.take, "name"), Qt::ForegroundRole).value<QColor>());

  // Rows 0, 2, 4 take the odd colour, rows 1, 3, 5 the even one.
  VQOutlineView *view = p.pane->listView;
  // With equal colours the stripe check would pass whatever was painted.
  ASSERT_NE(view->evenColor, view->oddColor);
  const QImage shot = view->viewport()->grab().toImage();
  // Samples three pixels from the right edge, away from names and icons, so that the row
  // background is what gets read.
  const int x = shot.width() - 3;
  QModelIndex visual = p.list->index(0, 0);
  // Steps with indexBelow because the stripes alternate over visible rows, with the children of
  // expanded folders counted, and not over the rows of one parent.
  for (int row = 0; row < 6; ++row, visual = view->indexBelow(visual)) {
    const QRect rect = view->visualRect(visual);
    // A row that is not laid out has an empty rectangle, and its centre would point at a pixel
    // that says nothing.
    ASSERT_GT(rect.height(), 0);
    // The grabbed image can have more pixels than the viewport has units. With a viewport 400 high
    // and an image 800 high, a row centre at 50 is read at pixel 100.
    const QColor painted = shot.pixelColor(x, rect.center().y() * shot.height() / view->viewport()->height());
    EXPECT_EQ(painted.rgb(), (row % 2 ? view->evenColor : view->oddColor).rgb()) << "row " << row;
  }
  // The name cell of a scene shows its pill, of a clip its icon.
  p.view(p.show);
  EXPECT_TRUE(p.list->data(p.cell(p.scene, "name"), VQLibraryListViewController::ShowsPillRole).toBool());
  EXPECT_FALSE(p.list->data(p.cell(p.cut, "name"), VQLibraryListViewController::ShowsPillRole).toBool());
  EXPECT_TRUE(p.list->data(p.cell(p.cut, "name"), Qt::DecorationRole).isValid());
}

TEST(LibraryListState, RestoreStateExpandsAllButTheCollapsedAndSelectsTheSavedRow) {
  ListProject p;
  // Nothing is saved as collapsed yet, so the checks below see the default: all levels open.
  p.view(p.film);
  VQOutlineView *view = p.pane->listView;
  EXPECT_TRUE(view->isExpanded(p.cell(p.show, "name")));
  EXPECT_TRUE(view->isExpanded(p.cell(p.scene, "name")));
  EXPECT_TRUE(view->isExpanded(p.cell(p.dailies, "name")));
  // One collapsed node below expanded ones stays collapsed, alone.
  QVariantMap settings = p.doc->story()->uiSettings();
  // The map is a copy: the changes count only once setUiSettings stores it, and the list reads
  // them at the next refresh.
  settings.insert("collapsed.assets", QVariantList{QVariant::fromValue(p.node(p.scene))});
  settings.insert("selected.asset", QVariant::fromValue(p.node(p.roll)));
  p.doc->story()->setUiSettings(settings);
  p.list->refresh();
  EXPECT_TRUE(view->isExpanded(p.cell(p.show, "name")));
  EXPECT_FALSE(view->isExpanded(p.cell(p.scene, "name")));
  EXPECT_TRUE(view->isExpanded(p.cell(p.dailies, "name")));
  // roll lies inside Dailies, so restoring the selection also depends on that folder being
  // expanded again.
  EXPECT_EQ(p.list->selectedNodes(), QList<VQStoryNodePtr>{p.node(p.roll)});

  // The user's collapse is recorded in the settings.
  view->collapse(p.cell(p.dailies, "name"));
  // The two are the scene saved above and Dailies just now: a collapse is added to the saved list
  // and does not replace it.
  EXPECT_EQ(p.doc->story()->uiSettings().value("collapsed.assets").toList().size(), 2);
}

TEST(LibraryListState, SelectionIsReportedOnceAndAgainAfterAFailedRestore) {
  ListProject p;
  SelectionRecorder recorder;
  p.view(p.bin);
  // Set after the first refresh, so the recorder starts with the list already filled.
  p.list->setDocDelegate(&recorder);
  VQOutlineView *view = p.pane->listView;
  view->selectItem(p.cell(p.take, "name"));
  // Selects the row that is already selected. The single report expected below shows that an
  // unchanged selection is not announced twice.
  view->selectionModel()->select(p.cell(p.take, "name"), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  EXPECT_EQ(recorder.reports, QStringList{"take selected.asset"});
  // Extends the selection. The report names all selected rows, not just the one that was added.
  view->selectionModel()->select(p.cell(p.photo, "name"), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(recorder.reports.last(), "take,photo selected.asset");
  // A refresh that cannot show the saved row forgets what was reported.
  QVariantMap settings = p.doc->story()->uiSettings();
  // Shot 1A is outside the bin, so the list rooted there has no row for it and cannot restore the
  // selection.
  settings.insert("selected.asset", QVariant::fromValue(p.node(p.shot1)));
  p.doc->story()->setUiSettings(settings);
  recorder.reports.clear();
  p.list->refresh();
  EXPECT_TRUE(recorder.reports.isEmpty()) << "a refresh reports nothing itself";
  view->selectionModel()->select(p.cell(p.take, "name"), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  EXPECT_EQ(recorder.reports, QStringList{"take selected.asset"});
  // The recorder is destroyed before the project, since it was declared later. Handing the list
  // back to the document keeps it from holding a pointer to a dead delegate during teardown.
  p.list->setDocDelegate(p.doc.get());
}

TEST(LibraryListEdits, RenamesAreOneUndoStepAndATakenNameComesBack) {
  ListProject p;
  p.view(p.scene);
  auto *undo = p.doc->undoManager();
  // Empties the undo history so that canUndo at the end speaks only of the edits made in this
  // test.
  undo->removeAllActions();
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  QLineEdit field("Shot 1Z");
  // Calls the end-of-editing hook directly with a line edit standing in for the cell editor. The
  // hook compares the field's text with the node's name.
  p.list->controlTextShouldEndEditing(p.shown("Shot 1A"), &field);
  EXPECT_EQ(p.titles(notes), QStringList{"Rename Shot 1A to Shot 1Z"});
  endEvent();
  // The current name calls nothing; a sibling's name is refused and restored.
  QLineEdit same("Shot 1Z"), taken("Shot 1B"), blank("  ");
  // Fetched by its new name, which also shows that the row was updated by the rename without a
  // refresh from the test.
  const VQStoryNodePtr renamed = p.shown("Shot 1Z");
  ASSERT_TRUE(renamed);
  p.list->controlTextShouldEndEditing(renamed, &same);
  p.list->controlTextShouldEndEditing(renamed, &taken);
  p.list->controlTextShouldEndEditing(renamed, &blank);
  EXPECT_EQ(taken.text(), "Shot 1Z");
  EXPECT_EQ(blank.text(), "Shot 1Z");
  // Still the one notification of the real rename: the same, the taken and the blank name changed
  // nothing in the library.
  EXPECT_EQ(notes.notes.size(), 1);
  ASSERT_FALSE(p.scope.presenter.alerts.isEmpty());
  EXPECT_TRUE(p.scope.presenter.alerts.last().message.contains("\"Shot 1B\" is already taken"));
  undo->undo();
  EXPECT_TRUE(p.shown("Shot 1A"));
  // One undo empties the history, so the three refused or idle edits left no step behind.
  EXPECT_FALSE(undo->canUndo());
  // A locked row cannot be edited.
  p.view(p.bin);
  EXPECT_FALSE(p.list->flags(p.cell(p.held, "name")) & Qt::ItemIsEditable);
  EXPECT_TRUE(p.list->flags(p.cell(p.photo, "name")) & Qt::ItemIsEditable);
}

TEST(LibraryListActions, DoubleClicksByColumnAndKindOfNode) {
  ListProject p;
  p.view(p.bin);
  struct Row {
    const char *node, *column, *expected;
  };
  // The third word says what must happen, and an empty one means nothing at all. The locked clip
  // reacts to neither tags nor usage. On the start column the result depends on the kind: the link
  // opens, the image does nothing, the video goes to the trim window. The unfinished import goes
  // there from its name.
  const QList<Row> table = {
      {"take", "tags", "tag editor"},  {"held", "tags", ""},     {"take", "used", "usage"},
      {"held", "used", ""},            {"site", "start", "open"}, {"photo", "start", ""},
      {"take", "start", "trim"},       {"loading", "name", "trim"},
  };
  const QMap<QString, QString> ids{{"take", p.take}, {"held", p.held}, {"site", p.site}, {"photo", p.photo},
                                   {"loading", p.stub}};
  for (const Row &row : table) {
    // A popover left from the previous case would satisfy the check of this one, so it is closed
    // and the events are run first.
    if (p.list->popover()) p.list->popover()->close();
    QCoreApplication::processEvents();
    p.scope.presenter.openedUrls.clear();
    VQTrimCtrl *before = VQTrimCtrl::current();
    p.list->doubleClick(p.cell(ids[row.node], row.column));
    const QString expected = row.expected;
    const QString what = QString("%1 %2").arg(row.node, row.column);
    if (expected == "trim") {
      // The window appears some time after the double click, so the test waits. Comparing with the
      // earlier pointer makes sure that it is a new one.
      EXPECT_TRUE(spinUntil([&] { return VQTrimCtrl::current() && VQTrimCtrl::current() != before; })) << what.toStdString();
      EXPECT_EQ(VQTrimCtrl::current()->windowTitle(), "Trim: " + p.node(ids[row.node])->name());
      // Removed at once so that the next case starts without a trim window.
      delete VQTrimCtrl::current();
      continue;
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(VQTrimCtrl::current(), before) << what.toStdString();
    EXPECT_EQ(p.scope.presenter.openedUrls.size(), expected == "open" ? 1 : 0) << what.toStdString();
    EXPECT_EQ(p.list->popover() != nullptr, expected == "tag editor" || expected == "usage") << what.toStdString();
    if (expected == "tag editor") {
      EXPECT_EQ(p.list->tagHandler()->node(), p.node(p.take));
    }
    if (expected == "usage") {
      // The timeline below the show is listed as the show, a bullet, its name.
      QTableWidget *table = p.list->assetUsageCtrl()->tableView();
      ASSERT_EQ(table->rowCount(), 1);
      EXPECT_EQ(table->item(0, 0)->text(), "Pilot \u2022 Cut");
      // The popover must open lower than the top of its row, so that it does not cover the rows
      // above.
      EXPECT_GT(p.list->popover()->mapToGlobal(QPoint()).y(),
                p.pane->listView->viewport()->mapToGlobal(p.pane->listView->visualRect(p.cell(p.take, "used")).topLeft()).y());
    }
  }
  // The last case was a trim and cleared the list at its start, so the next double click is
  // counted from zero.
  ASSERT_EQ(p.scope.presenter.openedUrls.size(), 0);
  p.list->doubleClick(p.cell(p.site, "start"));
  EXPECT_EQ(p.scope.presenter.openedUrls, QList<QUrl>{QUrl("https://example.org/page")});
  // A launcher in a shared project never runs.
  const auto launcher = std::make_shared<VQStoryNode>();
  launcher->setData({{"name", "evil"}, {"level", "Clip"}, {"type", "external"}, {"url", "/tmp/evil.desktop"}});
  p.list->openFile(launcher);
  // The one entry is the page opened above; the refused file added none and raised an alert
  // instead.
  EXPECT_EQ(p.scope.presenter.openedUrls.size(), 1);
  ASSERT_FALSE(p.scope.presenter.alerts.isEmpty());
  EXPECT_EQ(p.scope.presenter.alerts.last().message, "File not supported");
}

TEST(LibraryListActions, UsageRowsOpenTheirTimelineAndOnlyThem) {
  ListProject p;
  VQAssetUsageCtrl usage;
  usage.setDocument(p.doc.get());
  usage.setTimelineNodes({p.node(p.cut)});
  // The popup is made before the table is used. It is declared after the controller, so it is
  // destroyed first.
  std::unique_ptr<QWidget> popup(usage.makePopover());
  EXPECT_EQ(usage.numberOfRows(usage.tableView()), 1);
  // The row count belongs to the controller's own table; another table, or none, has no rows.
  EXPECT_EQ(usage.numberOfRows(nullptr), 0);
  EXPECT_EQ(usage.textForRow(0), "Pilot \u2022 Cut");
  VQTimelineViewController *tab = windowControllerOf(*p.doc)->currentTimelineViewController();
  ASSERT_TRUE(tab);
  // The tab may show nothing yet, which counts as an empty title, so before and after can be
  // compared in either case.
  const QString before = tab->representedObject() ? tab->representedObject()->title() : QString();
  usage.itemClicked(usage.tableView(), 5); // beyond the list: nothing
  EXPECT_EQ(tab->representedObject() ? tab->representedObject()->title() : QString(), before);
  usage.itemClicked(usage.tableView(), 0);
  ASSERT_TRUE(tab->representedObject());
  EXPECT_EQ(tab->representedObject()->title(), "Cut");
}

TEST(LibraryListPopovers, TypePopoverStatesAndReports) {
  VQLibraryTypePopover popover;
  QList<QStringList> reports;
  // Set before any control exists. Asking for a cell loads the view, and the state given earlier
  // must then show in the boxes.
  popover.setState({"audio"});
  EXPECT_FALSE(popover.isViewLoaded());
  EXPECT_FALSE(popover.cell(0)->isChecked()) << "a state given early applies when the view loads";
  EXPECT_TRUE(popover.cell(1)->isChecked());
  // Packs the controls into one string. With audio and image on it reads "01101": video off, audio
  // on, image on, story group off, and the all box mixed.
  auto states = [&] {
    QString s;
    for (int i = 0; i < 4; ++i) s += popover.cell(i)->isChecked() ? '1' : '0';
    return s + QString::number(int(popover.allButton()->checkState()));
  };
  struct Row {
    QStringList state;
    const char *expected; // four boxes, then the all box (0 off, 1 mixed, 2 on)
  };
  // Naming all four types checks all four boxes but leaves the all box mixed (1). Just the word
  // "all" turns it fully on (2), so the two states stay distinct.
  const QList<Row> table = {
      {{"all"}, "11112"},
      {{}, "00000"},
      {{"audio", "image"}, "01101"},
      {{"video", "audio", "image", "story group"}, "11111"},
  };
  for (const Row &row : table) {
    popover.setState(row.state);
    EXPECT_EQ(states(), row.expected) << row.state.join(',').toStdString();
    EXPECT_EQ(popover.state(), row.state.size() == 4 ? row.state : row.state);
  }
  // Without a receiver the controls change and nothing is reported.
  popover.setState({"audio"});
  // Turns off the one box that was on while no action is set, so a click has to cope with an empty
  // callback.
  popover.cell(1)->click();
  EXPECT_EQ(states(), "00000");
  popover.action = [&](const QStringList &types) { reports << types; };
  popover.cell(2)->click();
  EXPECT_EQ(reports.last(), QStringList{"image"});
  popover.cell(2)->click();
  EXPECT_EQ(reports.last(), QStringList{}) << "the only box turned off shows nothing";
  popover.setState({"video", "audio", "image"});
  // A click that completes the set reports the single word "all", unlike setState above, which
  // keeps four separate names as they are.
  popover.cell(3)->click();
  EXPECT_EQ(reports.last(), QStringList{"all"}) << "the fourth box makes all";
  popover.setState({"image"});
  // Setting the check state in code does not emit clicked, so allClicked is called by hand. The
  // mixed state stands for the three media types without story groups, whatever was checked
  // before: here image alone.
  popover.allButton()->setCheckState(Qt::PartiallyChecked);
  popover.allClicked();
  EXPECT_EQ(reports.last(), (QStringList{"video", "audio", "image"}));
  popover.allButton()->click(); // mixed -> on
  EXPECT_EQ(reports.last(), QStringList{"all"});
  popover.allButton()->click(); // on -> off
  EXPECT_EQ(reports.last(), QStringList{});
  EXPECT_EQ(states(), "00000");
}

TEST(LibraryListActions, TrimIsOneTitledUndoStep) {
  ListProject p;
  p.view(p.bin);
  auto *undo = p.doc->undoManager();
  undo->removeAllActions();
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  // A variant that holds no node is passed first and must be put up with. The wait below looks for
  // take's window by its title.
  p.list->trimWindow(QVariant::fromValue(QString("not a node")));
  p.list->trimWindow(QVariant::fromValue(p.node(p.take)));
  ASSERT_TRUE(spinUntil([] { return VQTrimCtrl::current() && VQTrimCtrl::current()->windowTitle() == "Trim: take"; }));
  VQTrimCtrl *trim = VQTrimCtrl::current();
  // In and out start from the clip's stored start and end, 0 and 10.
  EXPECT_EQ(trim->item().in, 0);
  EXPECT_EQ(trim->item().out, 10);
  // Without a "timescale": steps of 1001/30000 s.
  EXPECT_DOUBLE_EQ(trim->frameRate(), 30000.0 / 1001.0);
  // One second is 29.97 frames at this rate, which counts as frame 30. One step on is frame 31, at
  // 31 * 1001 / 30000 = 1.0344 s.
  trim->seek(1);
  trim->stepFrames(1);
  EXPECT_NEAR(trim->item().current, 31 * 1001.0 / 30000.0, 1e-9);
  ASSERT_TRUE(spinUntil([&] { return trim->isTrimming(); })) << "trimming begins by itself";
  // The fields are set once trimming has begun, since the window gets there on its own and not at
  // once.
  trim->inField()->setValue(2.5);
  trim->outField()->setValue(7.25);
  EXPECT_TRUE(trim->confirm());
  // Start and end change together, so there is one notification, and its title carries both new
  // values.
  EXPECT_EQ(p.titles(notes), QStringList{"Trim Asset take: 2.5 - 7.25"});
  EXPECT_EQ(p.node(p.take)->start().toDouble(), 2.5);
  EXPECT_EQ(p.node(p.take)->end().toDouble(), 7.25);
  endEvent();
  undo->undo();
  EXPECT_EQ(p.node(p.take)->end().toDouble(), 10);
  EXPECT_FALSE(undo->canUndo());
  // Asks for the current window again instead of using the old pointer. If confirming has already
  // removed it, deleting null does nothing.
  delete VQTrimCtrl::current();
}

TEST(LibraryListActions, TrimFieldsTakeTypedDecimalsAndTimecodes) {
  ListProject p;
  p.view(p.bin);
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  // Opens the window through the row's context menu, unlike the test above, which calls trimWindow
  // directly.
  QMenu *menu = p.pane->menuForItem(QVariant::fromValue(p.node(p.take)), true, p.pane->listView);
  QAction *open = menuItemTitled(menu, "Open \"take\" in Trim Window");
  ASSERT_TRUE(open && open->isEnabled());
  open->trigger();
  ASSERT_TRUE(spinUntil([] { return VQTrimCtrl::current() && VQTrimCtrl::current()->windowTitle() == "Trim: take"; }));
  VQTrimCtrl *trim = VQTrimCtrl::current();
  ASSERT_TRUE(spinUntil([&] { return trim->isTrimming(); }));
  // Keyboard focus belongs to the active window; without this the focus widget checked below could
  // be null or lie in another window.
  QApplication::setActiveWindow(trim);
  // Clicks the field, selects its text and types over it, without committing. The assertion inside
  // leaves just this lambda when it fails, not the whole test.
  auto typeInto = [&](QWidget *field, const QString &text) {
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), field);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), text);
  };

  // Nothing rewrites the field while it is typed in; Tab reads it.
  typeInto(trim->outField(), "2.5");
  EXPECT_EQ(trim->outField()->text(), "2.5");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(trim->item().out, 2.5);
  // Once read, the value is shown again in the field's own format, seconds with three decimals.
  EXPECT_EQ(trim->outField()->text(), "2.500 s");
  // A timecode counts frames at the file's rate (here 30000/1001).
  typeInto(trim->inField(), "00:00:01:12");
  EXPECT_EQ(trim->inField()->text(), "00:00:01:12");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  // The timecode 00:00:01:12 is 30 + 12 = 42 frames, and 42 * 1001 / 30000 = 1.4014 s.
  EXPECT_NEAR(trim->item().in, 42 * 1001.0 / 30000.0, 1e-9);
  // Text that is no time leaves the old value and says so.
  typeInto(trim->inField(), "soon");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_NEAR(trim->item().in, 42 * 1001.0 / 30000.0, 1e-9);
  EXPECT_EQ(trim->inField()->text(), "1.401 s");
  EXPECT_TRUE(trim->message().startsWith("\"soon\" is not a time")) << trim->message().toStdString();

  // Typed, then OK pressed without Return: the field is read as focus leaves it.
  typeInto(trim->outField(), "2.5");
  QPushButton *ok = nullptr;
  // The window is searched for its OK button by caption, so a changed caption fails at the
  // assertion below.
  for (QPushButton *button : trim->findChildren<QPushButton *>())
    if (button->text() == "OK") ok = button;
  ASSERT_TRUE(ok);
  // A real mouse press is needed: it moves the focus off the field, and that is what makes the
  // field read its text before the trim is confirmed.
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_FALSE(trim->isVisible());
  EXPECT_NEAR(p.node(p.take)->start().toDouble(), 42 * 1001.0 / 30000.0, 1e-9);
  EXPECT_EQ(p.node(p.take)->end().toDouble(), 2.5);
  // The title says 1.4014 where the field showed 1.401, so the exact value is stored and not the
  // rounded display.
  EXPECT_EQ(p.titles(notes), QStringList{"Trim Asset take: 1.4014 - 2.5"});
  delete VQTrimCtrl::current();
}

TEST(LibraryListActions, ControlDDuplicatesTheSelectedRow) {
  ListProject p;
  auto *undo = p.doc->undoManager();
  undo->removeAllActions();
  // The shortcut reaches its command only in an active window.
  QApplication::setActiveWindow(p.pane->view()->window());
  // The scene chosen in the story outline lists its shots (and rebuilds the
  // gear menu, whose Duplicate shows the same key).
  VQOutlineView *story = p.pane->mainStoryView;
  const QModelIndex sceneRow = p.pane->storyCtrl->indexForNode(p.node(p.scene));
  ASSERT_TRUE(sceneRow.isValid());
  // Brings the row into the viewport first, as the click goes to the centre of its rectangle.
  story->scrollTo(sceneRow);
  QTest::mouseClick(story->viewport(), Qt::LeftButton, {}, story->visualRect(sceneRow).center());
  ASSERT_EQ(p.pane->selectedNode, p.node(p.scene));
  p.view(p.scene);
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  const QStringList before = p.rows();
  VQOutlineView *view = p.pane->listView;
  // The click selects the row and moves the focus out of the story outline, so the key press below
  // applies to the shot and not to the scene.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(p.cell(p.shot2, "name")).center());
  // value(0) gives null for an empty selection, so a missed click fails here instead of reading
  // past the end.
  ASSERT_EQ(p.pane->selectedNodes().value(0), p.node(p.shot2));
  ASSERT_TRUE(QApplication::focusWidget());
  // The key the menu shows for Duplicate runs the menu's command: one copy
  // after the row, one undo step.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(p.titles(notes), QStringList{"Duplicate Asset"});
  const QStringList after = p.rows();
  // Guards the access to after[2] below.
  ASSERT_EQ(after.size(), before.size() + 1) << after.join(", ").toStdString();
  // Shot 1A and Shot 1B keep their places, so the copy of Shot 1B must be third and Shot 1C moves
  // to fourth.
  EXPECT_EQ(after.mid(0, 2), before.mid(0, 2));
  EXPECT_NE(after[2], "Shot 1C") << "the copy follows the row it copies";
  EXPECT_TRUE(undo->canUndo());
  undo->undo();
  EXPECT_EQ(p.rows(), before);
}

TEST(LibraryListDrops, DragsStashOneEntryAndOneNoticePerRow) {
  ListProject p;
  p.view(p.bin);
  // The project, the media bin, a folder, a locked clip and an unfinished import cannot be
  // dragged; each gives an empty key.
  for (const QString &id : {p.film, p.bin, p.dailies, p.held, p.stub})
    EXPECT_TRUE(p.list->pasteboardWriterForItem(p.node(id)).isEmpty()) << p.node(id)->name().toStdString();
  EXPECT_FALSE(p.list->pasteboardWriterForItem(nullptr).size());
  NoteRecorder notes(p.doc.get(), {VQStoryUpdatedNotification});
  // The stash is shared by the whole process and may hold entries from other tests, so the
  // increase is checked and not the total.
  const qsizetype before = VQDragDropStash::stash().count();
  // The caller owns the returned data. It carries just the stash keys, and the dragged nodes
  // themselves wait in the stash.
  std::unique_ptr<QMimeData> mime(p.list->mimeData({p.cell(p.take, "name"), p.cell(p.photo, "name")}));
  ASSERT_TRUE(mime);
  EXPECT_EQ(VQDragDropStash::stash().count(), before + 2);
  EXPECT_EQ(VQDragDropStash::keysFromData(mime->data(VQAssetRefType)).size(), 2);
  // The notices arrive through the event loop, so it has to run before they are counted.
  QCoreApplication::processEvents();
  EXPECT_EQ(notes.notes.size(), 2);
  EXPECT_EQ(notes.notes[0].userInfo.value("redraw"), true);
  EXPECT_FALSE(p.list->mimeData({p.cell(p.held, "name")})) << "no row to drag: no drag";
}

TEST(LibraryListDrops, ValidationAndAcceptanceTable) {
  ListProject p;
  // Stands in for the document as delegate and notes the imports with target and index, so the
  // drops can be checked without any files.
  RecordingDocument recorder(p.doc->story()->library());
  // A second list over the same story, without a view. The pane's own list is used below just to
  // make drag keys.
  VQLibraryListViewController list(p.doc->sharedStory());
  list.setDocDelegate(&recorder);
  list.setTagFiltering(false);
  using L = VQLibraryListViewController;
  const QByteArray file = "file:///tmp/new.mov\n";

  // A file onto a clip in the bin: into the bin, in front of its last child.
  const int binChildren = int(p.node(p.bin)->childCount());
  L::DropProposal drop = list.validateDrop(dragOf("text/uri-list", file), p.node(p.take), L::kOnItem);
  EXPECT_EQ(drop.operation, L::DragCopy);
  EXPECT_EQ(drop.item, p.node(p.bin));
  EXPECT_EQ(drop.childIndex, binChildren - 1);
  // The accepted drop gets the item and index of the proposal, which validation may have changed
  // from what the pointer was over.
  EXPECT_TRUE(list.acceptDrop(dragOf("text/uri-list", file), drop.item, drop.childIndex));
  // Onto an empty folder inside the bin: that folder, at 0.
  drop = list.validateDrop(dragOf("text/uri-list", file), p.node(p.empty), L::kOnItem);
  EXPECT_EQ(drop.item, p.node(p.empty));
  EXPECT_EQ(drop.childIndex, L::kOnItem);
  EXPECT_TRUE(list.acceptDrop(dragOf("text/uri-list", file), drop.item, drop.childIndex));
  // Both drops must have been recorded before the entries are read by index. The second shows that
  // a drop on the folder itself is imported at 0.
  ASSERT_EQ(recorder.imports.size(), 2);
  EXPECT_EQ(recorder.imports[0].target, p.node(p.bin));
  EXPECT_EQ(recorder.imports[0].index, binChildren - 1);
  EXPECT_EQ(recorder.imports[1].target, p.node(p.empty));
  EXPECT_EQ(recorder.imports[1].index, 0);
  // Nothing to import answers no.
  EXPECT_FALSE(list.acceptDrop(dragOf("text/uri-list", "\n"), p.node(p.scene), L::kOnItem));

  // Tags between rows go onto the child there, past the end onto the last.
  const QString tagKey = VQDragDropStash::stash().add(QVariant::fromValue(tagNamed(p.doc->story()->tags(), "Camera")));
  const VQDragInfo tag = dragOf(VQTagRefType, VQDragDropStash::itemData({tagKey}));
  // Index 1 in the scene means Shot 1B. A tag is linked to an existing node and not inserted
  // between rows, so the proposal turns the gap into a drop on that child.
  drop = list.validateDrop(tag, p.node(p.scene), 1);
  EXPECT_EQ(drop.operation, L::DragLink);
  EXPECT_EQ(drop.item, p.node(p.shot2));
  EXPECT_EQ(drop.childIndex, L::kOnItem);
  // Index 9 is beyond the three shots and falls back to the last one, Shot 1C.
  EXPECT_EQ(list.validateDrop(tag, p.node(p.scene), 9).item, p.node(p.shot3));
  EXPECT_EQ(list.validateDrop(tag, p.node(p.shot1), L::kOnItem).item, p.node(p.shot1));

  // Refusals: a scene onto its own shot, a clip onto a clip.
  const QString sceneKey = p.list->pasteboardWriterForItem(p.node(p.scene));
  const QString takeKey = p.list->pasteboardWriterForItem(p.node(p.take));
  // Moving a scene into its own shot would make it a descendant of itself.
  EXPECT_EQ(list.validateDrop(dragOf(VQAssetRefType, VQDragDropStash::itemData({sceneKey})), p.node(p.shot1), L::kOnItem)
                .operation,
            L::DragNone);
  EXPECT_EQ(list.validateDrop(dragOf(VQAssetRefType, VQDragDropStash::itemData({takeKey})), p.node(p.photo), L::kOnItem)
                .operation,
            L::DragNone);
  // The same clip and the same target give a move by default and a copy with the Option modifier.
  EXPECT_EQ(list.validateDrop(dragOf(VQAssetRefType, VQDragDropStash::itemData({takeKey})), p.node(p.scene), 0)
                .operation,
            L::DragMove);
  EXPECT_EQ(list.validateDrop(dragOf(VQAssetRefType, VQDragDropStash::itemData({takeKey}), VQModifierOption),
                              p.node(p.scene), 0)
                .operation,
            L::DragCopy);
  // Keys that resolve to nothing are no drop.
  EXPECT_FALSE(list.acceptDrop(dragOf(VQAssetRefType, VQDragDropStash::itemData({"no-such-key"})), p.node(p.scene), 0));

  // The flat list: index 0 goes before the first row in its own parent, the
  // end right after the last row in its parent.
  list.setFlattened(true);
  list.setViewRoot(p.node(p.bin));
  const QList<VQStoryNodePtr> flat = list.itemsForView(p.node(p.bin));
  // first() and last() below need a list that is not empty.
  ASSERT_GE(flat.size(), 2);
  EXPECT_TRUE(list.acceptDrop(dragOf("text/uri-list", file), nullptr, 0));
  EXPECT_EQ(recorder.imports.last().target, flat.first()->parent());
  EXPECT_EQ(recorder.imports.last().index, 0);
  // An index equal to the row count means after the last row: the import goes to that row's
  // parent, one place behind it.
  EXPECT_TRUE(list.acceptDrop(dragOf("text/uri-list", file), nullptr, int(flat.size())));
  EXPECT_EQ(recorder.imports.last().target, flat.last()->parent());
  EXPECT_EQ(recorder.imports.last().index, flat.last()->indexInParent() + 1);
}

TEST(LibraryListDrops, AcceptedDropsAreOneTitledUndoStepEach) {
  ListProject p;
  p.view(p.film);
  auto *undo = p.doc->undoManager();
  undo->removeAllActions();
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  // The third clip comes from a folder, the other two directly from the bin; the order of the keys
  // is the order in which the copies must arrive.
  const QStringList keys{p.list->pasteboardWriterForItem(p.node(p.take)), p.list->pasteboardWriterForItem(p.node(p.photo)),
                         p.list->pasteboardWriterForItem(p.node(p.roll))};
  // Dropped on the scene itself with Option held, the copies are appended after its three shots.
  EXPECT_TRUE(p.list->acceptDrop(dragOf(VQAssetRefType, VQDragDropStash::itemData(keys), VQModifierOption),
                                 p.node(p.scene), VQLibraryListViewController::kOnItem));
  EXPECT_EQ(p.titles(notes), QStringList{"Copy 3 Assets to INT. HOUSE: take photo roll"});
  QStringList names;
  for (const auto &child : p.node(p.scene)->children()) names << child->name();
  EXPECT_EQ(names, (QStringList{"Shot 1A", "Shot 1B", "Shot 1C", "take", "photo", "roll"}));
  // Ends the event between the two drops, so that copying and tagging can be undone separately.
  endEvent();
  const QString tagKey = VQDragDropStash::stash().add(QVariant::fromValue(tagNamed(p.doc->story()->tags(), "Camera")));
  EXPECT_TRUE(p.list->acceptDrop(dragOf(VQTagRefType, VQDragDropStash::itemData({tagKey})), p.node(p.shot1),
                                 VQLibraryListViewController::kOnItem));
  EXPECT_EQ(p.titles(notes).last(), "Apply Tags to Shot 1A: Camera");
  endEvent();
  // The first undo takes back the tag and the second all three copies at once, which leaves the
  // scene with its three shots and an empty history.
  undo->undo();
  undo->undo();
  EXPECT_EQ(p.node(p.scene)->childCount(), 3);
  EXPECT_FALSE(undo->canUndo());
}
