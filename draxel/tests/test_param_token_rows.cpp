// Token, tag, date, path and image rows: completion, tags of a real story,
// the date text and encoded paths.

#include "param_ctrl_test_support.h"

#include "inspector/VQDateCtrl.h"
#include "inspector/VQParamCtrl.h"
#include "inspector/VQPrefixMatcher.h"
#include "inspector/VQTokenCtrl.h"
#include "kit/VQScriptedPresenter.h"
#include "library/VQTagNode.h"
#include "nodes/VQParamKeys.h"
#include "story/VQStory.h"
#include "theme/VQPlatformButton.h"

#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// The order matters: matches come back in this order and not sorted, as with Exterior before Étude
// for E. Night and nightmare share a prefix in different case, and Étude brings an accent.
const QStringList storyTags{"Night", "Exterior", "Étude", "nightmare", "Day"};

// Replaces the shared presenter for one test, so file panels are answered by script. The
// destructor body clears the shared pointer while the presenter still exists, even after a failed
// ASSERT.
struct PresenterScope {
  VQScriptedPresenter presenter;
  PresenterScope() { VQPresenter::setShared(&presenter); }
  ~PresenterScope() { VQPresenter::setShared(nullptr); }
};

} // namespace

TEST(TokenRow, PrefixMatchingFoldsCaseAndMarks) {
  VQPrefixMatcher matcher;
  matcher.setNames(storyTags);
  const struct {
    const char *typed;
    // Both ét and et find Étude, so accents are ignored on either side. NIGHTM is long enough to
    // rule out Night, and an empty prefix matches everything.
    QStringList found;
  } cases[] = {{"ni", {"Night", "nightmare"}}, {"NIGHTM", {"nightmare"}}, {"ét", {"Étude"}}, {"et", {"Étude"}},
               {"E", {"Exterior", "Étude"}},   {"", storyTags},             {"x", {}}};
  // The typed text is read as UTF-8, or the é would arrive as two wrong characters.
  for (const auto &c : cases)
    EXPECT_EQ(matcher.matches(QString::fromUtf8(c.typed)), c.found) << c.typed;
}

TEST(TokenRow, WordsFromArraysOrText) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  // The value is one text, split at the commas into three words.
  const QVariantMap info{{"type", "token"}, {"name", "keywords"}, {"parentName", "Tokens"}, {"value", "a,b,c"},
                         {"valueOptions", QStringList{"alpha", "beta"}}, {"editable", true}};
  auto *ctrl = qobject_cast<VQTokenCtrl *>(VQParamCtrl::createControllerForInfo(info, host.get()));
  ASSERT_NE(ctrl, nullptr);
  ctrl->setDelegate(&delegate);
  EXPECT_EQ(ctrl->tokenEditor()->objectValue(), (QVariantList{"a", "b", "c"}));
  EXPECT_EQ(VQTokenCtrl::tokensOfValue(QStringList{"x"}), QVariantList{"x"});
  // A value that is neither a list nor text gives no words instead of the word 5.
  EXPECT_TRUE(VQTokenCtrl::tokensOfValue(5).isEmpty());
  // Words mode offers every option when nothing matches.
  EXPECT_EQ(ctrl->completionsForSubstring(ctrl->tokenEditor(), "al", 0), QStringList{"alpha"});
  EXPECT_EQ(ctrl->completionsForSubstring(ctrl->tokenEditor(), "zz", 0), (QStringList{"alpha", "beta"}));
  ctrl->tokenEditor()->setObjectValue({"a", "b"});
  ASSERT_EQ(delegate.events.size(), 1);
  // The words go out the way they came in, joined by commas into one text.
  EXPECT_EQ(delegate.events[0].event,
            (QVariantMap{{"name", "keywords"}, {"parentName", "Tokens"}, {"value", "a,b"}, {"updateType", "clickEvent"}}));
}

TEST(TokenRow, TagsOfARealStory) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  delegate.story = std::make_shared<VQStory>();
  // tagWithName makes a tag that is not there yet, while cachedTagWithName only looks. The later
  // checks on Zebra depend on that difference.
  for (const QString &name : storyTags)
    delegate.story->tagWithName(name);
  const VQTagNodePtr night = delegate.story->cachedTagWithName(QStringLiteral("Night"));
  ASSERT_TRUE(night);
  // The value holds tag nodes, not names, whereas the options are plain names.
  const QVariantMap info{{"type", "tag"}, {"name", "Tags"}, {"value", QVariantList{QVariant::fromValue(night)}},
                         {"valueOptions", storyTags}, {"editable", true}};
  auto *ctrl = qobject_cast<VQTagCtrl *>(VQParamCtrl::createControllerForInfo(info, host.get()));
  ASSERT_NE(ctrl, nullptr);
  ctrl->setDelegate(&delegate);
  EXPECT_EQ(ctrl->getSize(), QSize(440, 300));
  EXPECT_EQ(ctrl->tokenEditor()->displayString(ctrl->tokenEditor()->objectValue().first()), QStringLiteral("Night"));

  VQTokenField *field = ctrl->tokenEditor();
  // A lone dot or slash asks for the whole list. Other text without a match offers nothing, unlike
  // words mode, which then offers every option.
  EXPECT_EQ(ctrl->completionsForSubstring(field, ".", 0), storyTags);
  EXPECT_EQ(ctrl->completionsForSubstring(field, "/", 0), storyTags);
  EXPECT_TRUE(ctrl->completionsForSubstring(field, "zebra", 0).isEmpty());
  // A known tag typed in another case is that tag; an unknown name makes a new one.
  EXPECT_EQ(ctrl->completionsForSubstring(field, "EXT", 0), QStringList{"Exterior"});
  // EXT is only the beginning of Exterior, so it must resolve to the existing tag and not make a
  // new one called EXT.
  const QVariant exterior = ctrl->representedObjectForEditingString(field, "EXT");
  EXPECT_EQ(exterior.value<VQTagNodePtr>(), delegate.story->cachedTagWithName("Exterior"));
  ctrl->completionsForSubstring(field, "Zebra", 0);
  // Merely asking for completions must leave the story alone, or each half-typed name would become
  // a tag. The tag comes into being when the text is turned into an object.
  EXPECT_FALSE(delegate.story->cachedTagWithName("Zebra"));
  const QVariant zebra = ctrl->representedObjectForEditingString(field, "Zebra");
  ASSERT_TRUE(zebra.value<VQTagNodePtr>());
  EXPECT_EQ(zebra.value<VQTagNodePtr>()->name, QStringLiteral("Zebra"));
  // The field's tag and the story's must be the same node, not two with equal names.
  EXPECT_EQ(delegate.story->cachedTagWithName("Zebra"), zebra.value<VQTagNodePtr>());

  field->setObjectValue({QVariant::fromValue(night), exterior, zebra});
  ASSERT_EQ(delegate.events.size(), 1);
  // Tags are reported through a delegate method of their own, and the event carries the nodes
  // themselves in field order.
  EXPECT_EQ(delegate.events[0].method, QStringLiteral("tagsChanged"));
  EXPECT_EQ(delegate.events[0].event,
            (QVariantMap{{"name", "Tags"}, {"value", QVariantList{QVariant::fromValue(night), exterior, zebra}},
                         {"updateType", "clickEvent"}}));
}

TEST(DateRow, LongUsEnglishText) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  EXPECT_EQ(VQDateCtrl::textForDate(QDate(2026, 3, 4)), QStringLiteral("March 4, 2026"));
  EXPECT_EQ(VQDateCtrl::dateForText(QStringLiteral("December 14, 2026")), QDate(2026, 12, 14));
  // Text in another date format gives an invalid date instead of a guess.
  EXPECT_FALSE(VQDateCtrl::dateForText(QStringLiteral("14.12.2026")).isValid());
  QVariantMap info{{"type", "date"}, {"name", "shootDate"}, {"parentName", "Dates"}, {"value", "July 1, 2025"}};
  auto *ctrl = qobject_cast<VQDateCtrl *>(VQParamCtrl::createControllerForInfo(info, host.get()));
  ASSERT_NE(ctrl, nullptr);
  ctrl->setDelegate(&delegate);
  EXPECT_EQ(ctrl->dateView()->date(), QDate(2025, 7, 1));
  EXPECT_EQ(ctrl->dateView()->text(), QStringLiteral("July 1, 2025"));
  ctrl->dateView()->setDate(QDate(2025, 7, 2));
  ASSERT_EQ(delegate.events.size(), 1);
  // The date goes out in the same long form it is read from. The row has the parent Dates, but its
  // event leaves parentName out.
  EXPECT_EQ(delegate.events[0].event,
            (QVariantMap{{"name", "shootDate"}, {"value", "July 2, 2025"}, {"updateType", "clickEvent"}}));
  // The handler checks who calls it: any sender other than the picker must add no event.
  ctrl->dateChanged(ctrl); // not the picker
  EXPECT_EQ(delegate.events.size(), 1);

  // An empty value leaves the picker on today.
  info.insert(VQParamKey::name, QStringLiteral("otherDate"));
  info.insert(VQParamKey::value, QString());
  auto *other = qobject_cast<VQDateCtrl *>(VQParamCtrl::createControllerForInfo(info, host.get()));
  EXPECT_EQ(other->dateView()->date(), QDate::currentDate());
}

TEST(PathRow, TypedPathsAreEncodedAndChosenFilesSent) {
  auto host = vqMakeInspectorHost();
  PresenterScope scope;
  VQRecordingInspectorDelegate delegate;
  // Stored paths are percent-encoded: %20 is shown as a space in the field and put back when
  // sending.
  const QVariantMap info{{"type", "url"}, {"name", "path"}, {"parentName", "Paths"},
                         {"value", "/Media/Old%20Take.mov"}, {"editable", true}};
  auto *ctrl = qobject_cast<VQPathCtrl *>(VQParamCtrl::createControllerForInfo(info, host.get()));
  ASSERT_NE(ctrl, nullptr);
  ctrl->setDelegate(&delegate);
  EXPECT_EQ(ctrl->textView()->text(), QStringLiteral("/Media/Old Take.mov"));
  // Slashes stay, since they separate folders. A bare # or ? would start the fragment or query of
  // a URL, so they become %23 and %3F.
  EXPECT_EQ(VQPathCtrl::encodedPath(QStringLiteral("/My Media/a#b?.mov")), QStringLiteral("/My%20Media/a%23b%3F.mov"));

  ctrl->textView()->setText(QStringLiteral("/Media/My Movie.mov"));
  ctrl->textChanged(ctrl->textView());
  // Nothing has updated the row since it was built, so its stored path is still Old Take. The
  // comparison has to allow for encoding, as the field holds a space where the value has %20.
  ctrl->textView()->setText(QStringLiteral("/Media/Old Take.mov")); // the stored path again
  ctrl->textChanged(ctrl->textView());
  ASSERT_EQ(delegate.events.size(), 1);
  EXPECT_EQ(delegate.events[0].event, (QVariantMap{{"name", "path"}, {"parentName", "Paths"},
                                                   {"value", "/Media/My%20Movie.mov"}, {"updateType", "clickEvent"}}));

  // The answer is queued before the panel opens. It serves one panel, so the second popupEditor()
  // finds none and counts as cancelled.
  scope.presenter.answerOpenPanel({QStringLiteral("/Media/New Take.mov")});
  ctrl->popupEditor();
  ASSERT_EQ(scope.presenter.openPanels.size(), 1);
  EXPECT_EQ(scope.presenter.openPanels[0].message, QStringLiteral("Media Location"));
  // The panel opens in the folder of the stored file.
  EXPECT_EQ(scope.presenter.openPanels[0].directory, QStringLiteral("/Media"));
  ASSERT_EQ(delegate.events.size(), 2);
  // A chosen file is sent as a file URL, a typed one as a bare encoded path; whoever receives the
  // event has to accept both.
  EXPECT_EQ(delegate.events[1].event.value("value"), QStringLiteral("file:///Media/New%20Take.mov"));
  ctrl->popupEditor(); // cancelled
  EXPECT_EQ(delegate.events.size(), 2);
}

TEST(PathRow, OldPathAndImageRows) {
  auto host = vqMakeInspectorHost();
  PresenterScope scope;
  VQRecordingInspectorDelegate delegate;
  const QVariantMap info{{"type", "old-url"}, {"name", "media"}, {"parentName", "Paths"}, {"value", "/Media/Take.mov"}};
  auto *ctrl = qobject_cast<VQPathViewController *>(VQParamCtrl::createControllerForInfo(info, host.get()));
  ASSERT_NE(ctrl, nullptr);
  ctrl->setDelegate(&delegate);
  // A plain path without a scheme becomes a local file URL.
  EXPECT_EQ(ctrl->url(), QUrl::fromLocalFile(QStringLiteral("/Media/Take.mov")));
  scope.presenter.answerOpenPanel({QStringLiteral("/Media/Other.mov")});
  ctrl->revealButtonPressed(ctrl->revealButton());
  EXPECT_FALSE(scope.presenter.openPanels[0].canChooseFiles); // not editable
  ASSERT_EQ(delegate.events.size(), 1);
  EXPECT_EQ(delegate.events[0].event, (QVariantMap{{"name", "media"}, {"parentName", "Paths"},
                                                   {"value", "file:///Media/Other.mov"}, {"updateType", "clickEvent"}}));

  QImage image(32, 18, QImage::Format_RGB32);
  // A new QImage has undefined pixels until it is filled.
  image.fill(Qt::red);
  auto *picture = qobject_cast<VQImageViewController *>(VQParamCtrl::createControllerForInfo(
      {{"type", "image"}, {"name", "Poster"}, {"value", image}}, host.get()));
  ASSERT_NE(picture, nullptr);
  EXPECT_FALSE(picture->imageView()->pixmap().isNull());
  EXPECT_EQ(picture->labelView()->text(), QStringLiteral("Poster"));
}
