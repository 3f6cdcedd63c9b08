/*
 * Checks key-value observation on a small model whose setters announce a change before and after
 * it happens. Observers register for one key with options that choose the extra calls and the
 * values they receive, and the tests turn each change into a line of text to compare. Changes to a
 * source key must also reach observers of the keys derived from it, whether the dependency belongs
 * to the instance or to a shared table. Further tests cover ending an observation, also in
 * mid-announcement or after the model is gone, and unbalanced manual announcements.
 */
#include "kit/VQObservable.h"

#include <QtGlobal>

#include <gtest/gtest.h>

namespace {

// A segment-like model: "duration" depends on "bgn" and "end", "locked" on
// "extLocked".
class Model : public VQObservable {
public:
  // Here the derived key comes first and its sources follow. The shared table further down runs
  // the other way, from a source to the keys that depend on it.
  Model() {
    setKeyDependencies("duration", {"bgn", "end"});
    setKeyDependencies("locked", {"extLocked"});
  }
  void setBgn(double v) { setValue("bgn", bgn_, v); }
  void setEnd(double v) { setValue("end", end_, v); }
  void setExtLocked(bool v) { setValue("extLocked", extLocked_, v); }
  // Derived keys need an answer here too, since their old and new values are computed rather than
  // stored. An unknown key gives an invalid QVariant, which is why "title" is later logged without
  // values.
  QVariant valueForKey(const QString &key) const override {
    if (key == "bgn") return bgn_;
    if (key == "end") return end_;
    if (key == "duration") return end_ - bgn_;
    if (key == "extLocked") return extLocked_;
    if (key == "locked") return extLocked_;
    return {};
  }

private:
  double bgn_ = 0, end_ = 10;
  bool extLocked_ = false;
};

// Gives lines such as "bgn:did old=0 new=2". Initial is tested before prior, and a value that is
// not valid is left out, so the text also shows which values were delivered.
QString describe(const VQKeyChange &c) {
  QString s = c.key + (c.initial ? ":initial" : c.prior ? ":will" : ":did");
  if (c.oldValue.isValid())
    s += " old=" + c.oldValue.toString();
  if (c.newValue.isValid())
    s += " new=" + c.newValue.toString();
  return s;
}

TEST(VQObservableTest, WillAndDidOnEverySetChangedOrNot) {
  Model m;
  QStringList log;
  // Prior adds the call before the change. That call carries the old value only, even though New
  // is asked for as well.
  auto token = m.observe("bgn", VQObservable::Prior | VQObservable::Old | VQObservable::New,
                         [&](const VQKeyChange &c) { log << describe(c); });
  m.setBgn(2);
  m.setBgn(2); // the same value is still announced
  EXPECT_EQ(log, QStringList({"bgn:will old=0", "bgn:did old=0 new=2",
                              "bgn:will old=2", "bgn:did old=2 new=2"}));
}

TEST(VQObservableTest, DependentKeysAreAnnouncedWithTheirSources) {
  Model m;
  QStringList log;
  auto duration = m.observe("duration", VQObservable::Old | VQObservable::New,
                            [&](const VQKeyChange &c) { log << describe(c); });
  auto locked = m.observe("locked", VQObservable::New, [&](const VQKeyChange &c) { log << describe(c); });
  // Only "end" is set, yet "duration" goes from 10 - 0 = 10 to 12 - 0 = 12. Setting "bgn" to 4
  // then gives 12 - 4 = 8.
  m.setEnd(12);
  m.setBgn(4);
  m.setExtLocked(true);
  EXPECT_EQ(log, QStringList({"duration:did old=10 new=12", "duration:did old=12 new=8",
                              "locked:did new=true"}));
}

TEST(VQObservableTest, InitialCallsOnceAtRegistration) {
  Model m;
  QStringList log;
  // The initial call is made inside observe, so the log already has its entry before any setter
  // runs.
  auto token = m.observe("end", VQObservable::Initial | VQObservable::New,
                         [&](const VQKeyChange &c) { log << describe(c); });
  EXPECT_EQ(log, QStringList({"end:initial new=10"}));
  m.setEnd(11);
  EXPECT_EQ(log, QStringList({"end:initial new=10", "end:did new=11"}));
}

TEST(VQObservableTest, TokenEndsTheObservationAndMayOutliveTheModel) {
  auto m = std::make_unique<Model>();
  int calls = 0;
  // With no options the callback still runs once per set, after the change and without the earlier
  // call.
  VQObservationToken token = m->observe("bgn", 0, [&](const VQKeyChange &) { ++calls; });
  m->setBgn(1);
  token.invalidate();
  m->setBgn(2);
  EXPECT_EQ(calls, 1);

  VQObservationToken outliving = m->observe("bgn", 0, [&](const VQKeyChange &) { ++calls; });
  m.reset();
  outliving.invalidate(); // the model is gone: nothing to remove, nothing to crash
  EXPECT_FALSE(outliving.isValid());
}

TEST(VQObservableTest, ObserverDroppingItsTokenDuringAnnouncement) {
  Model m;
  int first = 0, second = 0;
  VQObservationToken a, b;
  // Captures the tokens by reference, as both are assigned only after observe returns. The
  // callback ends its own observation while running and then the second one, which must be skipped
  // although its announcement has already begun.
  a = m.observe("bgn", 0, [&](const VQKeyChange &) {
    ++first;
    a.invalidate();
    b.invalidate();
  });
  b = m.observe("bgn", 0, [&](const VQKeyChange &) { ++second; });
  m.setBgn(3);
  m.setBgn(4);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

// A Qt message handler is a plain function pointer, so its lambda can capture nothing and reaches
// the test's list through this global. It must be set before the handler is installed.
QStringList *capturedWarnings = nullptr;

TEST(VQObservableTest, UnobservedAnnouncementsStayQuietAndNestWithObservedOnes) {
  QStringList warnings;
  capturedWarnings = &warnings;
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext &, const QString &text) { capturedWarnings->append(text); });
  Model m;
  QStringList log;
  // Nobody hears "title" while its will-change runs; an observer that comes
  // before the did-change hears it without an old value.
  m.willChangeValueForKey("title");
  auto title = m.observe("title", VQObservable::Old | VQObservable::New, [&](const VQKeyChange &c) { log << describe(c); });
  auto bgn = m.observe("bgn", VQObservable::Old, [&](const VQKeyChange &c) { log << describe(c); });
  // Announcements nest: the inner "bgn" pair must find its own old value and leave the outer
  // "title" pair open.
  m.setBgn(1); // an observed key inside the unobserved one
  m.didChangeValueForKey("title");
  m.willChangeValueForKey("title");
  m.didChangeValueForKey("title");
  // From here "title" has no observer, but its will and did calls must still balance around the
  // "end" pair without a warning.
  title.invalidate();
  m.willChangeValueForKey("title"); // observed once, unobserved now
  m.willChangeValueForKey("end");
  m.didChangeValueForKey("end");
  m.didChangeValueForKey("title");
  m.setBgn(2);
  m.didChangeValueForKey("title"); // one too many is still reported
  // The previous handler goes back before the pointer is cleared, so no later message is written
  // through a null pointer or into a list that has gone.
  qInstallMessageHandler(previous);
  capturedWarnings = nullptr;
  // The two "title" entries come from the pair that was open when the observer arrived and from
  // the full pair after it. "bgn" asked for Old only, so it shows 0 and then 1.
  EXPECT_EQ(log, QStringList({"bgn:did old=0", "title:did", "title:did", "bgn:did old=1"}));
  EXPECT_EQ(warnings, QStringList({"VQObservable: didChange for \"title\" without willChange"}));
}

} // namespace

namespace {
// The same dependencies from one table shared by every model of the class,
// beside a dependency of the instance's own.
class SharedModel : public Model {
public:
  SharedModel() {
    // Built once and then shared by both models as a constant table. It forms a chain: "bgn" leads
    // to "span", and "span" to "summary".
    static const auto table = std::make_shared<const KeyDependencyTable>(
        KeyDependencyTable{{"bgn", {"span"}}, {"span", {"summary"}}});
    setSharedKeyDependencies(table);
  }
};
} // namespace

TEST(VQObservableTest, SharedDependencyTablesAddToOwnOnes) {
  SharedModel a, b;
  QStringList log;
  std::vector<VQObservationToken> tokens;
  // Both models write to one log without naming themselves, so any announcement leaking from one
  // to the other would show as extra entries.
  for (VQObservable *m : {static_cast<VQObservable *>(&a), static_cast<VQObservable *>(&b)})
    for (const char *key : {"duration", "span", "summary"})
      tokens.push_back(m->observe(key, VQObservable::Prior, [&](const VQKeyChange &c) { log << describe(c); }));
  // One set gives six entries: the calls before the change for all three dependent keys, then the
  // calls after it in the same order.
  a.setBgn(1); // own "duration", shared "span" and, through it, "summary"
  EXPECT_EQ(log, QStringList({"duration:will", "span:will", "summary:will", "duration:did", "span:did",
                              "summary:did"}));
  log.clear();
  // "end" is not in the shared table, so "span" and "summary" stay silent.
  b.setEnd(3); // only the instance's own dependency
  EXPECT_EQ(log, QStringList({"duration:will", "duration:did"}));
}
