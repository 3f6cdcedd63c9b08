/*
 * Exercises a notification center by registering callbacks, posting or queueing notifications, and
 * comparing what arrived with what was expected. The shared fixture supplies an owner and two
 * senders, and many tests log each delivery as text so that order, name and sender are checked in
 * one comparison. Direct posts are expected to arrive before the call returns, while queued ones
 * need a turn of the event loop. Much of the rest concerns lifetimes: owners, senders and
 * observers that go away before or during a delivery.
 */
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "kit_test_support.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// googletest builds a new fixture for each test, so no observer carries over. Members are
// destroyed in reverse order, so the senders and the owner go while the center still exists; keep
// the center declared first.
struct VQNotificationCenterTest : ::testing::Test {
  VQNotificationCenter center;
  QObject owner;
  QObject senderA;
  QObject senderB;
  QStringList log;

  // Builds a callback that appends "tag:name:sender" to the log. The sender is A or B for the
  // fixture's two objects and "-" for anything else, null included: record("any") hearing
  // "Changed" from senderB logs "any:Changed:B". The tag is copied into the callback, the log is
  // reached through this.
  VQNotificationCenter::Callback record(const QString &tag) {
    return [this, tag](const VQNotification &n) {
      log << tag + QLatin1Char(':') + n.name + QLatin1Char(':') +
                 (n.object == &senderA ? "A" : n.object == &senderB ? "B" : "-");
    };
  }
};

TEST_F(VQNotificationCenterTest, SenderFilterAndAnySenderInRegistrationOrder) {
  center.addObserver(&owner, "Changed", &senderA, record("onlyA"));
  center.addObserver(&owner, "Changed", nullptr, record("any"));
  // Neither name nor sender is given, so this observer hears all three posts below.
  center.addObserver(&owner, QString(), nullptr, record("everything"));
  center.addObserver(&owner, "Other", nullptr, record("other"));

  center.post("Changed", &senderA);
  center.post("Changed", &senderB);
  center.post("Changed");

  // Entries are grouped by post and, within a post, follow registration order. The observer of
  // "Other" leaves no entry.
  EXPECT_EQ(log, QStringList({"onlyA:Changed:A", "any:Changed:A", "everything:Changed:A",
                              "any:Changed:B", "everything:Changed:B",
                              "any:Changed:-", "everything:Changed:-"}));
}

TEST_F(VQNotificationCenterTest, DeliveryIsSynchronousAndCarriesPayload) {
  VQNotification seen;
  // The notification is copied out, so its fields can be checked after the callback has ended.
  center.addObserver(&owner, "N", nullptr, [&](const VQNotification &n) { seen = n; });
  center.post(VQNotification{"N", &senderA, QVariant(QVariantList{1, 2}), {{"title", "Edit Tag"}}});
  EXPECT_EQ(seen.object, &senderA); // already delivered when post returns
  EXPECT_EQ(seen.payload.toList().size(), 2);
  EXPECT_EQ(seen.userInfo.value("title").toString(), "Edit Tag");
}

TEST_F(VQNotificationCenterTest, ObserverOfDestroyedOwnerIsNeverCalled) {
  auto shortLived = std::make_unique<QObject>();
  int calls = 0;
  center.addObserver(shortLived.get(), "N", nullptr, [&](const VQNotification &) { ++calls; });
  center.post("N");
  shortLived.reset();
  center.post("N");
  EXPECT_EQ(calls, 1);
  // The count shows that the observer was removed with its owner, not merely passed over.
  EXPECT_EQ(center.observerCount(), 0);
}

// Owners going in any order, one of them after its observer was removed by
// token, and a new owner that may take a gone owner's address.
TEST_F(VQNotificationCenterTest, OwnersGoingInAnyOrderTakeOnlyTheirObservers) {
  constexpr int kOwners = 300;
  std::vector<std::unique_ptr<QObject>> owners;
  std::vector<int> calls(kOwners);
  std::vector<VQNotificationCenter::Token> tokens;
  for (int i = 0; i < kOwners; ++i) {
    owners.push_back(std::make_unique<QObject>());
    // Odd indices register for "N" and even ones without a name, so owners of both kinds go away
    // below. The single post of "N" reaches either kind.
    tokens.push_back(center.addObserver(owners.back().get(), i % 2 ? QStringLiteral("N") : QString(), nullptr,
                                        [&calls, i](const VQNotification &) { ++calls[size_t(i)]; }));
  }
  // Observer 1 goes by token while its owner lives; that owner is destroyed later and must not
  // take anyone else's observer with it.
  center.removeObserver(tokens[1]);
  // Destroys owners 0, 3, 6 up to 297, which is 100 of the 300. Index 1 is not among them.
  for (int i = 0; i < kOwners; i += 3)
    owners[size_t(i)].reset();
  owners[1].reset();
  auto late = std::make_unique<QObject>();
  int lateCalls = 0;
  center.addObserver(late.get(), "N", nullptr, [&](const VQNotification &) { ++lateCalls; });
  center.post("N");
  int live = 0;
  for (int i = 0; i < kOwners; ++i) {
    // Leaves 300 - 100 - 1 = 199 live observers, so the count expected below is 200 with the late
    // one.
    const bool kept = i % 3 != 0 && i != 1;
    live += kept;
    EXPECT_EQ(calls[size_t(i)], kept ? 1 : 0) << i;
  }
  EXPECT_EQ(lateCalls, 1);
  EXPECT_EQ(center.observerCount(), live + 1);
  owners.clear();
  late.reset();
  EXPECT_EQ(center.observerCount(), 0);
}

TEST_F(VQNotificationCenterTest, ObserverOwnerDestroyedDuringDeliveryIsSkipped) {
  auto victim = std::make_unique<QObject>();
  int victimCalls = 0;
  // Registered first, so it destroys the second observer's owner while the post is under way and
  // before that observer's turn.
  center.addObserver(&owner, "N", nullptr, [&](const VQNotification &) { victim.reset(); });
  center.addObserver(victim.get(), "N", nullptr, [&](const VQNotification &) { ++victimCalls; });
  center.post("N");
  EXPECT_EQ(victimCalls, 0);
}

TEST_F(VQNotificationCenterTest, SenderFilterOfDestroyedSenderNeverMatchesAgain) {
  auto sender = std::make_unique<QObject>();
  QObject *address = sender.get();
  int calls = 0;
  center.addObserver(&owner, "N", address, [&](const VQNotification &) { ++calls; });
  // The filter must not fall back to "any sender" when its object goes: a null filter would match
  // the post below and make calls 1.
  sender.reset();
  center.post("N", address); // an object that happens to reuse the address
  EXPECT_EQ(calls, 0);
}

TEST_F(VQNotificationCenterTest, RemovalDuringDelivery) {
  // An observer removing itself, and one removing a later observer.
  VQNotificationCenter::Token self = 0, later = 0;
  int selfCalls = 0, laterCalls = 0;
  // Both tokens are captured by reference because they get their values only after addObserver
  // returns. The first post comes after both assignments, so the callback sees the real tokens.
  self = center.addObserver(&owner, "N", nullptr, [&](const VQNotification &) {
    ++selfCalls;
    center.removeObserver(self);
    center.removeObserver(later);
  });
  later = center.addObserver(&owner, "N", nullptr, [&](const VQNotification &) { ++laterCalls; });
  center.post("N");
  // The second post shows that both removals last beyond the delivery in which they were made.
  center.post("N");
  EXPECT_EQ(selfCalls, 1);
  EXPECT_EQ(laterCalls, 0);
}

TEST_F(VQNotificationCenterTest, RemovalByOwnerNameAndSender) {
  QObject other;
  center.addObserver(&owner, "N", &senderA, record("ownerA"));
  center.addObserver(&owner, "N", &senderB, record("ownerB"));
  center.addObserver(&owner, "M", nullptr, record("ownerM"));
  center.addObserver(&other, "N", nullptr, record("other"));

  // All three criteria must match, so only "ownerA" goes; the same owner's observers for senderB
  // and for "M" stay.
  center.removeObserver(&owner, "N", &senderA);
  center.post("N", &senderA);
  center.post("N", &senderB);
  // With the owner alone, its remaining observers go whatever their name or sender. The post of
  // "M" then logs nothing, and the last post reaches only "other".
  center.removeObserver(&owner);
  center.post("M");
  center.post("N", &senderB);
  EXPECT_EQ(log, QStringList({"other:N:A", "ownerB:N:B", "other:N:B", "other:N:B"}));
}

TEST_F(VQNotificationCenterTest, AsSoonAsPossibleCoalescesByNameAndSender) {
  center.addObserver(&owner, QString(), nullptr, record("q"));
  using PS = VQNotificationCenter::PostingStyle;
  // Six posts of "Sel" alternate between two senders and shrink to one per sender. "Drop" shares
  // senderA but has another name, so it stays separate: seven enqueued, three delivered.
  for (int i = 0; i < 3; ++i) {
    center.enqueue({"Sel", &senderA, {}, {}}, PS::AsSoonAsPossible);
    center.enqueue({"Sel", &senderB, {}, {}}, PS::AsSoonAsPossible);
  }
  center.enqueue({"Drop", &senderA, {}, {}}, PS::AsSoonAsPossible);
  EXPECT_TRUE(log.isEmpty()); // nothing until the loop turns
  vqTurnEventLoop();
  EXPECT_EQ(log, QStringList({"q:Sel:A", "q:Sel:B", "q:Drop:A"}));
  // A second turn shows that no merged duplicate was left in the queue.
  vqTurnEventLoop();
  EXPECT_EQ(log.size(), 3);
}

TEST_F(VQNotificationCenterTest, PostNowReplacesQueuedEqualNotification) {
  center.addObserver(&owner, QString(), nullptr, record("q"));
  using PS = VQNotificationCenter::PostingStyle;
  center.enqueue({"Sel", &senderA, {}, {}}, PS::AsSoonAsPossible);
  // Delivers before enqueue returns and also takes out the equal one queued above; otherwise the
  // turn below would log a second entry.
  center.enqueue({"Sel", &senderA, {}, {}}, PS::Now);
  EXPECT_EQ(log, QStringList({"q:Sel:A"}));
  vqTurnEventLoop();
  EXPECT_EQ(log, QStringList({"q:Sel:A"})); // the queued one was coalesced away
}

TEST_F(VQNotificationCenterTest, QueuedPostOfDestroyedSenderIsDropped) {
  center.addObserver(&owner, QString(), nullptr, record("q"));
  auto sender = std::make_unique<QObject>();
  center.enqueue({"Sel", sender.get(), {}, {}}, VQNotificationCenter::PostingStyle::AsSoonAsPossible);
  // The sender goes between queueing and delivery. Even an observer without a sender filter must
  // then hear nothing, rather than get a dangling or null sender.
  sender.reset();
  vqTurnEventLoop();
  EXPECT_TRUE(log.isEmpty());
}

TEST(VQNotificationNames, EachConstantHoldsItsOwnName) {
  // Pairs each constant with its spelled-out name, so a constant holding another's text fails
  // here.
  const std::pair<const QString *, const char *> names[] = {
      {&VQAssetDidChangeNotification, "VQAssetDidChangeNotification"},
      {&VQLibraryDidChangeNotification, "VQLibraryDidChangeNotification"},
      {&VQTagsWillChangeNotification, "VQTagsWillChangeNotification"},
      {&VQNTimelineParentEditDidBeginNotification, "VQNTimelineParentEditDidBeginNotification"},
      {&VQNFramingOSCDidChangeNotification, "VQNFramingOSCDidChangeNotification"},
  };
  for (const auto &[constant, literal] : names)
    EXPECT_EQ(*constant, QString::fromLatin1(literal));

  VQNotificationCenter center;
  QObject owner;
  int calls = 0;
  // Registers through the constant and posts the literal text, so the call arrives only if the two
  // strings are equal.
  center.addObserver(&owner, VQReplaceTagNotification, nullptr, [&](const VQNotification &) { ++calls; });
  center.post("VQReplaceTagNotification");
  EXPECT_EQ(calls, 1);
}

} // namespace
