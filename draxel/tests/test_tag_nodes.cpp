// The tag tree: edits, queries, copy names, the archive, and the check-box
// actions that go through the window's document.

#include "kit/VQDocumentRegistry.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQTagNode.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QWidget>

namespace {

// Each call makes a new engine tag with an id of its own, so two nodes with the same name are
// still different tags. In these tests state 0 is off, 1 is on and -1 is mixed.
VQTagNodePtr tag(const QString &name, qint64 state = 0) {
  return VQTagNode::tagWithTag(zi_tag::create(VQEngineStringFrom(name), zi_array::create(), int32_t(state)));
}

// The state is set on the top node as given and is not worked out from the children, so a test can
// build a "mixed" group whose children are all off.
VQTagNodePtr tree(const QString &name, const QList<VQTagNodePtr> &children, qint64 state = 0) {
  auto node = tag(name, state);
  for (const auto &child : children) node->addChild(child);
  return node;
}

QStringList names(const QList<VQTagNodePtr> &nodes) {
  QStringList result;
  for (const auto &n : nodes) result.append(n->name);
  return result;
}

// Writes to the caller's list through a borrowed pointer, which must outlive the document. Sharing
// that list with the notification observer puts calls and notifications in one sequence, so their
// order can be checked.
class TagNodesDocument : public VQDocumentProtocol {
public:
  explicit TagNodesDocument(QStringList *log) : log_(log) {}
  void updateAssets(const QVariantMap &) override { log_->append(QStringLiteral("updateAssets")); }
  void tagsChanged() override { log_->append(QStringLiteral("tagsChanged")); }
  VQStory *story() override { return nullptr; }

private:
  QStringList *log_;
};

} // namespace

TEST(TagNodes, FromEngineTag) {
  vq_sptr<zi_tag> engine = zi_tag::create(zi_string::create("Props"), zi_array::create(), -1);
  auto node = VQTagNode::tagWithTag(engine);
  EXPECT_EQ(node->name, QStringLiteral("Props"));
  EXPECT_EQ(node->state, -1);
  EXPECT_EQ(node->tagId, VQQString(engine->_tag_id()));
  EXPECT_EQ(node->base().get(), engine.get());
  auto child = tag(QStringLiteral("Chair"));
  node->addChild(child);
  // _with_name() leaves the first tag as it was and returns a renamed one. updateFromTag() then
  // takes over its name and id but leaves the node's children alone.
  vq_sptr<zi_tag> renamed = engine->_with_name(zi_string::create("Stuff"));
  node->updateFromTag(renamed);
  EXPECT_EQ(node->name, QStringLiteral("Stuff"));
  EXPECT_EQ(node->tagId, VQQString(renamed->_tag_id()));
  EXPECT_EQ(node->children().size(), 1); // children stay
}

TEST(TagNodes, TreeEdits) {
  auto root = tree(QStringLiteral("root"), {tag(QStringLiteral("a")), tag(QStringLiteral("b"))});
  // A node without a parent has no index.
  EXPECT_EQ(root->indexInParent(), VQTagNode::kNotFound);

  // Same id, other name: not added. Same name, other id: added.
  auto sameId = tag(QStringLiteral("other"));
  // Forces an id clash, as tag() would otherwise give the node a fresh id. addUniqueChild() goes
  // by the id and ignores the name.
  sameId->tagId = root->children()[0]->tagId;
  root->addUniqueChild(sameId);
  EXPECT_EQ(root->children().size(), 2);
  root->addUniqueChild(tag(QStringLiteral("a")));
  EXPECT_EQ(root->children().size(), 3);

  auto appended = tag(QStringLiteral("end"));
  root->insertChild(appended, VQTagNode::kAppend);
  // Three children were there before, so the appended one gets index 3.
  EXPECT_EQ(appended->indexInParent(), 3);
  EXPECT_EQ(appended->parent(), root);
  auto first = tag(QStringLiteral("first"));
  root->insertChild(first, 0);
  EXPECT_EQ(names(root->children()), (QStringList{"first", "a", "b", "a", "end"}));
  // With five children, 99 lies past the end, and the list stays as it is.
  root->insertChild(tag(QStringLiteral("beyond")), 99); // refused, logged
  EXPECT_EQ(root->children().size(), 5);

  first->removeFromParent();
  EXPECT_EQ(first->parent(), nullptr);
  EXPECT_EQ(root->children().size(), 4);

  // Tearing down leaves no node with a parent, the receiver included.
  auto grandchild = tag(QStringLiteral("g"));
  root->children()[0]->addChild(grandchild);
  // Gives root a parent, so the check below can show that removeChildren() clears the receiver's
  // own parent link too.
  auto group = tree(QStringLiteral("top"), {root});
  // Collected before the teardown: the list holds shared pointers, which keep the nodes alive to
  // be examined once the tree no longer refers to them. It includes root itself.
  auto all = root->descendants();
  root->removeChildren();
  for (const auto &node : all) EXPECT_EQ(node->parent(), nullptr) << node->name.toStdString();
  EXPECT_EQ(group->children().size(), 1); // still listed by its former parent
  EXPECT_TRUE(root->children().isEmpty());
}

TEST(TagNodes, Queries) {
  auto mixedChild = tree(QStringLiteral("Mixed"), {tag(QStringLiteral("off"))}, -1);
  auto group = tree(QStringLiteral("Group"), {mixedChild, tag(QStringLiteral("on"), 1), tag(QStringLiteral("leaf"))}, -1);
  // tagList() gives the nodes whose state is not 0, parent before children: Group (-1), Mixed (-1)
  // and on (1). The two nodes with state 0, off and leaf, are left out.
  EXPECT_EQ(names(group->tagList()), (QStringList{"Group", "Mixed", "on"}));
  EXPECT_EQ(group->allTagNames(), (QStringList{"Group", "Mixed", "off", "on", "leaf"}));
  // Only nodes without children, whatever their state.
  EXPECT_EQ(names(group->leafNodes()), (QStringList{"off", "on", "leaf"}));
  EXPECT_EQ(names(group->descendants()), (QStringList{"Group", "Mixed", "off", "on", "leaf"}));
  EXPECT_TRUE(group->anyChildActive());
  // A mixed child alone does not count; one of its own children on does.
  EXPECT_FALSE(tree(QStringLiteral("P"), {tree(QStringLiteral("M"), {tag(QStringLiteral("x"))}, -1)})->anyChildActive());
  EXPECT_TRUE(tree(QStringLiteral("P"), {tree(QStringLiteral("M"), {tag(QStringLiteral("x"), 1)}, -1)})->anyChildActive());

  // Group and Mixed both have state -1, but only Group, which has an active child, gets the mixed
  // icon. The leaf has state 0 and still gets an "On" icon, so the icon name is not a plain
  // reading of the state.
  EXPECT_EQ(group->iconName(), QStringLiteral("Icon-TagSet-Mixed"));
  EXPECT_EQ(mixedChild->iconName(), QStringLiteral("Icon-TagSet-On"));
  EXPECT_EQ(tag(QStringLiteral("x"))->iconName(), QStringLiteral("Icon-Tag-On"));

  auto locations = tree(QStringLiteral("Locations"), {tag(QStringLiteral("Beach"))});
  EXPECT_TRUE(locations->isAutoTag());
  // Being automatic is not passed down: the child of an automatic tag is an ordinary one.
  EXPECT_FALSE(locations->children()[0]->isAutoTag());
  EXPECT_FALSE(locations->isMediaBin());
  EXPECT_EQ(locations->description(), QStringLiteral("Locations"));
}

TEST(TagNodes, NameOfCopy) {
  struct Case {
    QStringList siblings;
    QString copied;
    QString expected;
  };
  // An existing " copy" suffix is taken off first, so copying "Props copy" gives "Props copy 2",
  // not "Props copy copy". The number is one above the highest in use, with a bare " copy"
  // counting as 1. Gaps are not filled: next to "copy" and "copy 4" comes "copy 5". In the "a.b"
  // row a dot read as a wildcard would also match "axb copy 7" and give 8 instead of 2.
  const QList<Case> cases = {
      {{"Props"}, "Props", "Props copy"},
      {{"Props", "Props copy"}, "Props", "Props copy 2"},
      {{"Props", "Props copy", "Props copy 2"}, "Props", "Props copy 3"},
      {{"Props", "Props copy"}, "Props copy", "Props copy 2"},
      {{"Props copy 2"}, "Props copy 2", "Props copy 3"},
      // Pattern characters in the name are literal.
      {{"a.b", "a.b copy", "axb copy 7"}, "a.b", "a.b copy 2"},
      {{"[x] (y)", "[x] (y) copy", "[x] (y) copy 4"}, "[x] (y)", "[x] (y) copy 5"},
  };
  for (const Case &c : cases) {
    // Only names matter here, so the nodes are made without engine tags.
    auto parent = std::make_shared<VQTagNode>();
    VQTagNodePtr copied;
    for (const QString &name : c.siblings) {
      auto node = std::make_shared<VQTagNode>();
      node->name = name;
      parent->addChild(node);
      if (name == c.copied) copied = node;
    }
    // Catches a table row whose copied name is not among its siblings, before the null node is
    // used.
    ASSERT_TRUE(copied);
    EXPECT_EQ(parent->nameOfCopyOfChild(copied), c.expected) << c.copied.toStdString();
  }
}

TEST(TagNodes, ArchiveAndCopy) {
  auto child = tag(QStringLiteral("Chair"), 1);
  auto group = tree(QStringLiteral("Props"), {child, tag(QStringLiteral("Lamp"), -1)});
  auto copy = group->copy();
  EXPECT_EQ(copy->name, group->name);
  // The copy keeps the id, so addUniqueChild() would refuse it beside the original.
  EXPECT_EQ(copy->tagId, group->tagId);
  EXPECT_EQ(copy->state, 0);
  // The engine tag is not carried over; a copied node has only its own fields.
  EXPECT_EQ(copy->base(), nullptr);
  EXPECT_EQ(copy->parent(), nullptr); // its parent was not archived
  ASSERT_EQ(copy->children().size(), 2);
  EXPECT_EQ(copy->children()[0]->tagId, child->tagId);
  EXPECT_EQ(copy->children()[0]->state, 1);
  EXPECT_EQ(copy->children()[1]->state, -1);
  // Parent links inside the copy point to the copied group, not to the original one.
  EXPECT_EQ(copy->children()[0]->parent(), copy);
  EXPECT_NE(copy->children()[0], child);
  EXPECT_EQ(child->parent(), group); // the original is untouched
}

class TagActions : public ::testing::Test {
protected:
  // The document has to exist before the window is registered with it. The box is a child of that
  // window, which is how an action started from the box finds the document. It is tristate so that
  // a test can set it to PartiallyChecked.
  void SetUp() override {
    document = new TagNodesDocument(&log);
    window = new QWidget;
    box = new QCheckBox(window);
    box->setTristate(true);
    VQDocumentRegistry::registerWindow(window, document);
    token = VQNotificationCenter::defaultCenter().addObserver(document, QString(), nullptr, [this](const VQNotification &note) {
      // Notifications with other names are left out of the log. Each entry keeps what the tests
      // compare: title and document for "will", the node names in the payload for "replace",
      // sender and cache flag for "story".
      if (note.name == VQTagsWillChangeNotification)
        log.append(QStringLiteral("will:%1:%2").arg(note.userInfo.value("title").toString(), note.object == document ? "doc" : "none"));
      else if (note.name == VQReplaceTagNotification)
        log.append(QStringLiteral("replace:%1").arg(names(note.payload.value<QList<VQTagNodePtr>>()).join(',')));
      else if (note.name == VQStoryUpdatedNotification)
        log.append(QStringLiteral("story:%1:%2").arg(note.userInfo.value("sender").value<QObject *>() == window ? "superview" : "other",
                                                      note.userInfo.value("clearCache").toBool() ? "clear" : "keep"));
    });
  }
  // The window goes first, because its registry entry refers to the document and is dropped when
  // the window is destroyed.
  void TearDown() override {
    delete window;
    delete document;
  }
  QStringList log;
  TagNodesDocument *document = nullptr;
  QWidget *window = nullptr;
  QCheckBox *box = nullptr;
  VQNotificationCenter::Token token = 0;
};

TEST_F(TagActions, ToggleFollowsTheCheckBox) {
  auto node = tag(QStringLiteral("Chair"));
  box->setCheckState(Qt::Checked);
  // The new state is read from the box, not flipped from the old one: Checked gives 1 and
  // PartiallyChecked gives -1.
  node->changeState(box);
  EXPECT_EQ(node->state, 1);
  // The order matters: the "will" notification comes before the document re-reads its tags, and
  // the replacement and the story update follow.
  EXPECT_EQ(log, (QStringList{"will:Toggle Tag:doc", "tagsChanged", "replace:Chair", "story:superview:clear"}));
  box->setCheckState(Qt::PartiallyChecked);
  node->changeState(box);
  EXPECT_EQ(node->state, -1);
}

TEST_F(TagActions, ResetTurnsTheSubtreeOff) {
  auto group = tree(QStringLiteral("Props"), {tag(QStringLiteral("Chair"), 1), tag(QStringLiteral("Lamp")), tag(QStringLiteral("Rug"), -1)}, -1);
  group->reset(box);
  // Only the nodes that were not already off are listed, so Lamp is missing. Unlike a toggle, a
  // reset logs no story update.
  EXPECT_EQ(log, (QStringList{"will:Reset Tag:doc", "tagsChanged", "replace:Props,Chair,Rug"}));
  // descendants() includes the group, so its own state is checked as well.
  for (const auto &node : group->descendants()) EXPECT_EQ(node->state, 0);
  log.clear();
  group->reset(box); // all off already: still re-read, empty list
  EXPECT_EQ(log, (QStringList{"will:Reset Tag:doc", "tagsChanged", "replace:"}));
}

TEST_F(TagActions, RegistryEntryGoesWithTheWindow) {
  // The box itself was never registered; it is found through its window.
  EXPECT_EQ(VQDocumentRegistry::documentForWidget(box), document);
  delete window;
  // TearDown deletes this one in place of the old window. It may even get the old window's
  // address, where a leftover entry would wrongly name the document.
  window = new QWidget;
  EXPECT_EQ(VQDocumentRegistry::documentForWidget(window), nullptr);
  // Without a document the notifications name none and nothing is re-read.
  auto *loose = new QCheckBox(window);
  // A new box is needed, since the fixture's box was deleted together with its window.
  tag(QStringLiteral("x"))->changeState(loose);
  EXPECT_EQ(log.first(), QStringLiteral("will:Toggle Tag:none"));
  EXPECT_FALSE(log.contains(QStringLiteral("tagsChanged")));
}
