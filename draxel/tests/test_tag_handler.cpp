// The tag entry popover typed with real keys: completion, new tags under
// "Custom", duplicate refusal, and one "Edit Tags" update per close.

#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQDocumentProtocol.h"
#include "browser/VQTagHandler.h"
#include "story/VQStory.h"
#include "story/VQStoryNode.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Keeps each change map instead of applying it, so a test can count the commits and read their
// titles. story() may return null here because the handler is given its story through setStory().
class TagHandlerDocument : public VQDocumentProtocol {
public:
  QList<QVariantMap> updates;
  void updateAssets(const QVariantMap &change) override { updates.append(change); }
  void tagsChanged() override {}
  VQStory *story() override { return nullptr; }
};

struct TagHandlerFixture {
  std::shared_ptr<VQStory> story = std::make_shared<VQStory>();
  std::shared_ptr<VQStoryNode> node = std::make_shared<VQStoryNode>();
  TagHandlerDocument document;
  VQTagHandler handler;
  QWidget *popover = nullptr;
  QList<VQNotification> notes;

  TagHandlerFixture() {
    // Goes under the first top-level tag, which the tests take to be "Characters". The accent lets
    // a test complete the name from the plain letters "ech".
    story->tags()->children()[0]->addChild(story->newTagWithName(QStringLiteral("Écho")));
    node->setData({{"name", "Shot 1A"}, {"level", "Shot"}});
    // Story, node and document are set before the popover is made and shown, and the observer is
    // added before show(), so a notification posted during opening would also be recorded in
    // notes.
    handler.setStory(story);
    handler.setNode(node);
    handler.setDocument(&document);
    popover = handler.makePopover();
    VQNotificationCenter::defaultCenter().addObserver(&document, QString(), &document,
                                                      [this](const VQNotification &n) { notes.append(n); });
    popover->show();
  }
  // The body runs before any member is destroyed, so the handler, document and notes still exist
  // if deleting the popover makes it close.
  ~TagHandlerFixture() { delete popover; }

  VQTokenField *field() const { return handler.tokenEditor(); }
  // Types letters, lets the completion delay pass, then ends the token.
  void type(const QString &letters, Qt::Key end = Qt::Key_Return) {
    QTest::keyClicks(field(), letters);
    // A failed ASSERT here returns from type() only; the calling test goes on.
    ASSERT_TRUE(field()->completionTimer().isActive());
    // A zero interval fires on the next pass of the event loop, so restarting the timer and
    // processing events once runs the completion without waiting.
    field()->completionTimer().setInterval(0); // the delay passes at once
    field()->completionTimer().start();
    QCoreApplication::processEvents();
    // The completion list is closed first, so the ending key is handled by the field with no list
    // open.
    field()->completer()->popup()->hide();
    QTest::keyClick(field(), end);
  }
  QStringList tokenNames() const {
    QStringList names;
    for (const QVariant &t : field()->objectValue()) names.append(field()->displayString(t));
    return names;
  }
};

} // namespace

TEST(TagHandler, PrefixMatchIgnoresCaseAndDiacritics) {
  // Case and accents are ignored on both sides: "ech" matches "Écho" and "ÉC" matches "echo". An
  // empty prefix matches, letters from the middle ("rop") do not, and neither does a prefix longer
  // than the text.
  const struct {
    const char *text, *prefix;
    bool match;
  } cases[] = {{"Characters", "cha", true}, {"Écho", "ech", true}, {"echo", "ÉC", true},
               {"Props", "rop", false},     {"Camera", "", true},   {"Cam", "Camera", false}};
  for (const auto &c : cases)
    EXPECT_EQ(VQBeginsWithCaseDiacriticInsensitive(QString::fromUtf8(c.text), QString::fromUtf8(c.prefix)), c.match)
        << c.text << " / " << c.prefix;
}

TEST(TagHandler, TypedLettersBecomeTheCompletedTag) {
  TagHandlerFixture f;
  EXPECT_TRUE(f.handler.allTags().contains(QStringLiteral("Characters")));
  f.type(QStringLiteral("cha"));
  // A comma ends a token just as Return does.
  f.type(QStringLiteral("ech"), Qt::Key_Comma);
  EXPECT_EQ(f.tokenNames(), (QStringList{"Characters", "Écho"}));
  // Compares pointers: the token holds the story's own node, not a new one with the same name.
  EXPECT_EQ(f.field()->objectValue()[0].value<VQTagNodePtr>(), f.story->tags()->children()[0]);
  EXPECT_TRUE(f.notes.isEmpty()); // nothing new was made

  // Backspace in an empty text takes the previous token away.
  QTest::keyClick(f.field(), Qt::Key_Backspace);
  EXPECT_EQ(f.tokenNames(), QStringList{"Characters"});
}

TEST(TagHandler, NewNamesLandInCustomOnceAndDuplicatesAreRefused) {
  TagHandlerFixture f;
  // No existing tag completes this name, so ending the token makes one. Two notifications are
  // expected, the "will" one before the "did" one.
  f.type(QStringLiteral("Moonlight"));
  ASSERT_EQ(f.notes.size(), 2);
  EXPECT_EQ(f.notes[0].name, VQTagsWillChangeNotification);
  EXPECT_EQ(f.notes[1].name, VQTagsDidChangeNotification);
  EXPECT_EQ(f.notes[1].userInfo.value("title").toString(), QStringLiteral("Add Tags"));
  VQTagNodePtr custom;
  for (const auto &c : f.story->tags()->children())
    if (c->name == QLatin1String("Custom")) custom = c;
  ASSERT_TRUE(custom);
  ASSERT_EQ(custom->children().size(), 1);
  const auto made = custom->children()[0];
  // The token and the child of Custom are the same node object.
  EXPECT_EQ(f.field()->objectValue()[0].value<VQTagNodePtr>(), made);

  // The same name again: the same tag, no new notifications, no second token.
  f.notes.clear();
  f.type(QStringLiteral("Moonlight"));
  EXPECT_TRUE(f.notes.isEmpty());
  EXPECT_EQ(custom->children().size(), 1);
  EXPECT_EQ(f.tokenNames(), QStringList{"Moonlight"});
}

TEST(TagHandler, OneEditTagsUpdatePerClose) {
  TagHandlerFixture f;
  // "pro" has to complete to an existing tag; a new one would put an "Add Tags" pair into notes
  // ahead of the "Edit Tags" pair expected below.
  f.type(QStringLiteral("pro"));
  f.popover->hide();
  ASSERT_EQ(f.document.updates.size(), 1);
  EXPECT_EQ(f.document.updates[0].value("title").toString(), QStringLiteral("Edit Tags"));
  EXPECT_EQ(f.document.updates[0].value("updateType").toString(), QStringLiteral("clickEvent"));
  QStringList names;
  for (const auto &n : f.notes) names.append(n.name + ' ' + n.userInfo.value("title").toString());
  EXPECT_EQ(names, (QStringList{QString(VQTagsWillChangeNotification) + " Edit Tags",
                                QString(VQTagsDidChangeNotification) + " Edit Tags"}));
  // Closing again with nothing changed still commits.
  f.popover->show();
  f.popover->hide();
  EXPECT_EQ(f.document.updates.size(), 2);
  // Without a node nothing is committed.
  f.node.reset();
  f.popover->show();
  f.popover->hide();
  // Resetting the fixture's pointer was enough to leave the handler without a node, so the handler
  // must not keep the node alive itself.
  EXPECT_EQ(f.document.updates.size(), 2);
}

TEST(TagHandler, ReturnLeavesTheCaretAtTheEnd) {
  TagHandlerFixture f;
  f.field()->setFocus();
  QTest::keyClicks(f.field(), QStringLiteral("abc"));
  // Selects "ab", which leaves the caret at 2. clearSelection() must both drop the selection and
  // move the caret to 3, the end of "abc".
  f.field()->setSelection(0, 2);
  f.handler.clearSelection();
  EXPECT_FALSE(f.field()->hasSelectedText());
  EXPECT_EQ(f.field()->cursorPosition(), 3);
}
