// The tag outline's model on a real outline view: rows, renames, tag moves,
// asset drops, outline state and the notifications each gesture posts.

#include "kit/VQDocumentRegistry.h"
#include "kit/VQDragInfo.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQDragDropStash.h"
#include "browser/VQTagController.h"
#include "story/VQStory.h"
#include "ui/VQOutlineView.h"

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class TagControllerDocument : public VQDocumentProtocol {
public:
  // Keeps the calls in the order they arrive, so tests can compare whole sequences. selectTags()
  // is left out of it and only overwrites selected, so selection changes never disturb those
  // comparisons.
  QStringList log;
  QList<QVariantMap> updates;
  QList<VQTagNodePtr> selected;
  void updateAssets(const QVariantMap &change) override {
    log.append(QStringLiteral("updateAssets"));
    updates.append(change);
  }
  void tagsChanged() override { log.append(QStringLiteral("tagsChanged")); }
  VQStory *story() override { return nullptr; }
  void selectTags(const QList<VQTagNodePtr> &tags) override { selected = tags; }
  void expandItem(const VQTagNodePtr &tag, const QString &key) override {
    log.append(QStringLiteral("expand %1 %2").arg(tag->name, key));
  }
  void collapseItem(const VQTagNodePtr &tag, const QString &key) override {
    log.append(QStringLiteral("collapse %1 %2").arg(tag->name, key));
  }
};

// A story with the default groups; "Props" gets three children.
struct TagControllerFixture {
  // The story comes before the controller because the controller's initializer uses it. The
  // controller comes after the window, so on destruction the model goes first, while the view it
  // serves still exists.
  std::shared_ptr<VQStory> story = std::make_shared<VQStory>();
  TagControllerDocument document;
  QWidget window;
  VQOutlineView *view = new VQOutlineView(&window);
  VQTagController controller{story};
  QList<VQNotification> notes;

  TagControllerFixture() {
    for (const char *name : {"Chair", "Lamp", "Rug"}) child("Props")->addChild(story->newTagWithName(name));
    // The controller is given a story and a view but no document. Registering the window is what
    // links the document to that view, and it is done before setView() and refresh() so that the
    // link exists from the start.
    VQDocumentRegistry::registerWindow(&window, &document);
    view->evenColor = QColor(40, 40, 40);
    view->oddColor = QColor(25, 25, 25);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->resize(300, 400);
    controller.setView(view);
    controller.refresh();
    window.show();
    // Observing starts at the very end of the setup, so nothing posted while the fixture is built
    // is recorded. Tests can take notes[0] to be the first notification of their own gesture.
    VQNotificationCenter::defaultCenter().addObserver(&document, QString(), nullptr,
                                                      [this](const VQNotification &n) { notes.append(n); });
  }
  ~TagControllerFixture() { VQDocumentRegistry::unregisterWindow(&window); }

  // Searches direct children only, below the root tag unless another parent is given. A nested tag
  // needs its parent, as in child("Lamp", child("Props")), and a name that isn't found gives null.
  VQTagNodePtr child(const char *name, VQTagNodePtr in = nullptr) {
    for (const auto &c : (in ? in : story->tags())->children())
      if (c->name == QLatin1String(name)) return c;
    return nullptr;
  }
  QStringList childNames(const VQTagNodePtr &tag) const {
    QStringList names;
    for (const auto &c : tag->children()) names.append(c->name);
    return names;
  }
  // Building the drag is itself a gesture: pasteboardData() stashes the tags and posts a
  // notification, so a test that counts notes has to clear them afterwards. The tags are passed in
  // the order given, not in tree order, and a drop keeps that order.
  VQDragInfo tagDrag(const QList<VQTagNodePtr> &tags) {
    QModelIndexList items;
    for (const auto &t : tags) items.append(controller.indexForTag(t));
    VQDragInfo info;
    info.fromThisProcess = true;
    info.data.insert(VQTagRefType, controller.pasteboardData(items));
    return info;
  }
  QStringList noteNames() const {
    QStringList names;
    for (const auto &n : notes) names.append(n.name);
    return names;
  }
};

} // namespace

TEST(TagController, RowsColumnsAndFlags) {
  TagControllerFixture f;
  auto &m = f.controller;
  ASSERT_EQ(m.rowCount(), 1); // the root itself is the one top row
  const QModelIndex root = m.index(0, 0);
  EXPECT_EQ(m.tagForIndex(root), f.story->tags());
  EXPECT_EQ(m.rowCount(root), 5);
  EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("name"));
  EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("state"));

  const QModelIndex props = m.indexForTag(f.child("Props"));
  EXPECT_EQ(m.parent(props), root);
  EXPECT_EQ(m.data(props).toString(), QStringLiteral("Props"));
  EXPECT_EQ(m.data(props, Qt::ForegroundRole).value<QColor>(), QColor(Qt::lightGray));
  EXPECT_EQ(m.rowCount(props), 3);
  // Goes down to the third child and back up. The parent index has to equal the one from
  // indexForTag(), so both ways of making an index must agree on row, column and internal data.
  EXPECT_EQ(m.parent(m.index(2, 0, props)), props);

  // Editable: only tags with a parent that are not automatic.
  EXPECT_FALSE(m.flags(root) & Qt::ItemIsEditable);
  // Characters has a parent like Props does, so it is its being automatic that rules out editing
  // here, whereas the root fails for lack of a parent.
  EXPECT_FALSE(m.flags(m.indexForTag(f.child("Characters"))) & Qt::ItemIsEditable);
  EXPECT_TRUE(m.flags(props) & Qt::ItemIsEditable);
  // Mixed state only for tags with children.
  EXPECT_TRUE(m.flags(m.index(props.row(), 1, root)) & Qt::ItemIsUserTristate);
  EXPECT_FALSE(m.flags(m.indexForTag(f.child("Lamp", f.child("Props")), 1)) & Qt::ItemIsUserTristate);
  // The state is set directly on the node without any refresh. The model must read it from the tag
  // on each request, and -1 shows as partially checked.
  f.child("Props")->state = -1;
  EXPECT_EQ(m.data(m.index(props.row(), 1, root), Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);
  // Everything is expanded when nothing is stored as collapsed.
  EXPECT_TRUE(f.view->isExpanded(props));
}

TEST(TagController, RefusedRenamesPostNothingAndReloadTheRow) {
  TagControllerFixture f;
  // One case for each ground of refusal: the name is unchanged, the tag has no parent, the tag is
  // automatic.
  const struct {
    VQTagNodePtr tag;
    QString name;
  } refused[] = {{f.child("Props"), QStringLiteral("Props")},
                 {f.story->tags(), QStringLiteral("Everything")},
                 {f.child("Characters"), QStringLiteral("Cast")}};
  f.document.log.clear();
  int reloads = 0;
  QObject::connect(&f.controller, &QAbstractItemModel::dataChanged, [&] { ++reloads; });
  for (const auto &c : refused) {
    const QString before = c.tag->name;
    // A refused rename returns true as well, so the result does not tell whether the name changed.
    // Only the tag's name does.
    EXPECT_TRUE(f.controller.renameTag(c.tag, c.name, f.view));
    EXPECT_EQ(c.tag->name, before);
  }
  EXPECT_EQ(reloads, 0); // queued until editing has ended
  // Delivers the queued reloads, one for each refused rename. They make the row show the kept name
  // again in place of the typed one.
  QCoreApplication::processEvents();
  EXPECT_EQ(reloads, 3);
  EXPECT_TRUE(f.notes.isEmpty());
  EXPECT_TRUE(f.document.log.isEmpty());
}

TEST(TagController, RenameThroughTheEditorIsOneUndoStep) {
  TagControllerFixture f;
  const QModelIndex props = f.controller.indexForTag(f.child("Props"));
  f.view->edit(props);
  // Item views create their editors as children of the viewport, so the open editor can be found
  // there.
  auto *editor = f.view->viewport()->findChild<QLineEdit *>();
  ASSERT_NE(editor, nullptr);
  f.document.log.clear();
  // Typing has to replace the old name, not add to it.
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("Stuff"));
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents(); // the delegate commits by a queued call

  // The index taken before the rename still leads to the same tag, because a rename changes
  // neither the row nor the node.
  EXPECT_EQ(f.child("Stuff"), f.controller.tagForIndex(props));
  ASSERT_FALSE(f.notes.isEmpty());
  // The will-change notification carries the same title as the later update to the document. The
  // title names both the old and the new name, so the old one must be read before it is
  // overwritten.
  EXPECT_EQ(f.notes[0].name, VQTagsWillChangeNotification);
  EXPECT_EQ(f.notes[0].object, &f.document);
  EXPECT_EQ(f.notes[0].userInfo.value("title").toString(), QStringLiteral("Rename Tag Props to Stuff"));
  EXPECT_EQ(f.document.log, (QStringList{"tagsChanged", "updateAssets"}));
  EXPECT_EQ(f.document.updates[0].value("title").toString(), QStringLiteral("Rename Tag Props to Stuff"));
  EXPECT_EQ(f.document.updates[0].value("updateType").toString(), QStringLiteral("clickEvent"));
}

TEST(TagController, MovingTags) {
  TagControllerFixture f;
  auto props = f.child("Props");
  auto lookBook = f.child("LookBook");

  // Drag start: a stash entry per tag and a notification with only the sender.
  const VQDragInfo two = f.tagDrag({f.child("Rug", props), f.child("Chair", props)});
  // No drop has happened yet: making the pasteboard data alone posted this. The notes are then
  // cleared so that the indexes below count from the drop.
  ASSERT_EQ(f.notes.size(), 1);
  EXPECT_EQ(f.notes[0].name, VQStoryUpdatedNotification);
  EXPECT_EQ(f.notes[0].userInfo.keys(), QStringList{"sender"});
  f.notes.clear();

  // Onto a group without a child index: appended, in drag order.
  const QModelIndex lb = f.controller.indexForTag(lookBook);
  EXPECT_EQ(f.controller.validateDrop(two, lb, VQTagController::kOnItem).operation, Qt::MoveAction);
  EXPECT_TRUE(f.controller.acceptDrop(two, lb, VQTagController::kOnItem));
  // Rug was listed before Chair in the drag although it comes after Chair in Props, so this order
  // shows that the drop follows the drag and not the tree.
  EXPECT_EQ(f.childNames(lookBook), (QStringList{"Rug", "Chair"}));
  EXPECT_EQ(f.childNames(props), QStringList{"Lamp"});
  EXPECT_EQ(f.noteNames(), (QStringList{VQTagsWillChangeNotification, VQStoryUpdatedNotification}));
  EXPECT_EQ(f.notes[0].userInfo.value("title").toString(), QStringLiteral("Move Tag"));
  EXPECT_TRUE(f.notes[1].userInfo.value("redraw").toBool());
  EXPECT_TRUE(f.document.log.contains("tagsChanged"));

  // Down within its own parent to index 3: its own removal shifts the rest.
  auto root = f.story->tags();
  const auto characters = f.child("Characters");
  // Index 3 is counted while Characters is still in the list. Taking it out from above the gap
  // moves the gap up by one, so the tag lands at 2, between LookBook and Camera.
  f.controller.acceptDrop(f.tagDrag({characters}), f.controller.indexForTag(root), 3);
  EXPECT_EQ(characters->indexInParent(), 2);
  EXPECT_EQ(f.childNames(root), (QStringList{"Locations", "LookBook", "Characters", "Camera", "Props"}));
  // The view sees the new tree.
  EXPECT_EQ(f.controller.rowCount(f.controller.indexForTag(lookBook)), 2);
}

TEST(TagController, DropsThatWouldDetachATagAreRefused) {
  TagControllerFixture f;
  auto props = f.child("Props");
  auto lamp = f.child("Lamp", props);
  // The root has nothing above it to be moved from, and a tag dropped on itself or on its own
  // child would end up below itself, cut off from the tree.
  const struct {
    VQTagNodePtr dragged, target;
  } cases[] = {{f.story->tags(), props}, {props, props}, {props, lamp}};
  for (const auto &c : cases) {
    const VQDragInfo drag = f.tagDrag({c.dragged});
    const QModelIndex target = f.controller.indexForTag(c.target);
    EXPECT_EQ(f.controller.validateDrop(drag, target, 0).operation, Qt::IgnoreAction) << c.dragged->name.toStdString();
    f.controller.acceptDrop(drag, target, 0); // guarded even when asked
    EXPECT_EQ(f.childNames(props), (QStringList{"Chair", "Lamp", "Rug"}));
    // The child list of Props would look the same even if Props had been cut loose, so its parent
    // is checked too.
    EXPECT_EQ(props->parent(), f.story->tags());
  }
  // Qt's move ends without removing the source rows.
  QMimeData *mime = f.controller.mimeData({f.controller.indexForTag(lamp)});
  // Row -1 is Qt's way of saying that the drop is on the parent item itself. The false result does
  // not mean failure: the controller has already moved Lamp, and reporting success would let the
  // view remove the source rows as well.
  EXPECT_FALSE(f.controller.dropMimeData(mime, Qt::MoveAction, -1, 0, f.controller.indexForTag(f.child("Camera"))));
  // mimeData() returns a heap object that belongs to the caller, and no QDrag takes it over here.
  delete mime;
  EXPECT_EQ(f.childNames(f.child("Camera")), QStringList{"Lamp"});
  EXPECT_EQ(f.childNames(props), (QStringList{"Chair", "Rug"}));
}

TEST(TagController, AssetDragsAreRedirectedOntoAChild) {
  TagControllerFixture f;
  VQDragInfo assets;
  assets.fromThisProcess = true;
  assets.data.insert(VQAssetRefType, VQDragDropStash::itemData({QStringLiteral("no-such-key")}));
  auto props = f.child("Props");
  const QModelIndex p = f.controller.indexForTag(props);
  // A drop between rows is turned into a drop on one tag. Gap 1 in Props means child 1, Lamp. Gap
  // 3 equals the child count, so the last child, Rug, is used. Camera has no children and stays
  // the target itself.
  const struct {
    QModelIndex item;
    int childIndex;
    VQTagNodePtr expected;
    int expectedIndex;
  } cases[] = {
      {p, 1, f.child("Lamp", props), VQTagController::kOnItem},
      {p, 3, f.child("Rug", props), VQTagController::kOnItem}, // blank space below the last child
      {p, VQTagController::kOnItem, props, VQTagController::kOnItem},
      {f.controller.indexForTag(f.child("Camera")), 0, f.child("Camera"), VQTagController::kOnItem},
  };
  for (const auto &c : cases) {
    const auto proposal = f.controller.validateDrop(assets, c.item, c.childIndex);
    EXPECT_EQ(proposal.operation, Qt::LinkAction);
    EXPECT_EQ(f.controller.tagForIndex(proposal.item), c.expected);
    EXPECT_EQ(proposal.childIndex, c.expectedIndex);
  }
}

TEST(TagController, OutlineStateGoesToAndComesFromTheDocument) {
  TagControllerFixture f;
  auto props = f.child("Props");
  auto lamp = f.child("Lamp", props);
  QVariantMap settings = f.story->uiSettings();
  settings.insert("collapsed.tags", QVariantList{QVariant::fromValue(props)});
  settings.insert("selected.tag", QVariant::fromValue(f.child("Camera")));
  // The map was copied out of the story, so the changes count only once it is set back, and the
  // view takes them up only with the refresh below.
  f.story->setUiSettings(settings);
  f.document.log.clear();
  f.controller.refresh();
  EXPECT_FALSE(f.view->isExpanded(f.controller.indexForTag(props)));
  EXPECT_TRUE(f.view->isExpanded(f.controller.indexForTag(f.story->tags())));
  EXPECT_EQ(f.document.selected, QList<VQTagNodePtr>{f.child("Camera")});

  // A selected row would be painted with the highlight and hide the stripe colour.
  f.view->clearSelection();
  // Stripes: odd rows take evenColor, even rows oddColor.
  const QImage shot = f.view->viewport()->grab().toImage();
  const int h = int(f.view->stripeHeight());
  // Samples close to the right edge, away from the names. Height h / 2 is the middle of row 0 and
  // h + h / 2 the middle of row 1.
  const int x = shot.width() - 2;
  EXPECT_EQ(QColor(shot.pixel(x, h / 2)), f.view->oddColor);
  EXPECT_EQ(QColor(shot.pixel(x, h + h / 2)), f.view->evenColor);

  // Drops whatever the refresh logged, so only the two gestures that follow are compared.
  f.document.log.clear();
  f.view->expand(f.controller.indexForTag(props));
  f.view->collapse(f.controller.indexForTag(props));
  EXPECT_EQ(f.document.log, (QStringList{"expand Props collapsed.tags", "collapse Props collapsed.tags"}));

  // Selection in row order, whatever order it was made in.
  f.view->expand(f.controller.indexForTag(props));
  // Lamp is selected first and Characters added to it, yet the document must get Characters first
  // because its row is higher up. Props was left collapsed above and is expanded again so that
  // Lamp has a visible row.
  f.view->selectionModel()->select(f.controller.indexForTag(lamp),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  f.view->selectionModel()->select(f.controller.indexForTag(f.child("Characters")),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(f.document.selected, (QList<VQTagNodePtr>{f.child("Characters"), lamp}));

}
