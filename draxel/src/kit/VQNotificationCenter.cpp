/*
 * Delivers named notifications to observers, at once on the posting thread or later in a batch on
 * the center's thread. Observers are listed by name, or in one list when they take every name, and
 * again by owner for quick removal. One mutex guards the lists, the queue and the counts, and it
 * is released before callbacks run, so they may call the center again.
 */
#include "kit/VQNotificationCenter.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>

// Shared by the lists and by deliveries under way, so it outlives its removal. The raw pointers
// serve as identities for comparison; the guarded ones tell whether the object still exists.
struct VQNotificationCenter::Observer {
  Token token;
  QObject *ownerRaw;
  QPointer<QObject> owner;
  QString name;
  QObject *senderRaw;
  QPointer<QObject> senderGuard;
  Callback callback;
  std::atomic<bool> alive{true};

  bool matches(const VQNotification &note) const {
    if (!name.isEmpty() && name != note.name)
      return false;
    if (!senderRaw)
      return true;
    // The guard keeps a new object at a dead sender's address from matching.
    return !senderGuard.isNull() && senderRaw == note.object;
  }
  // An observer without an owner depends on its flag alone; one with an owner also stops when that
  // object is gone.
  bool callable() const { return alive.load() && (!ownerRaw || !owner.isNull()); }
};

VQNotificationCenter::VQNotificationCenter() = default;
VQNotificationCenter::~VQNotificationCenter() = default;

VQNotificationCenter &VQNotificationCenter::defaultCenter() {
  // Never destroyed: observers may still be removed by objects torn down at exit.
  static auto *center = [] {
    auto *c = new VQNotificationCenter;
    if (QCoreApplication::instance())
      c->moveToThread(QCoreApplication::instance()->thread()); // queued posts run on the main thread
    return c;
  }();
  return *center;
}

VQNotificationCenter::Token VQNotificationCenter::addObserver(QObject *owner, const QString &name,
                                                              QObject *sender, Callback callback) {
  auto observer = std::make_shared<Observer>();
  observer->ownerRaw = owner;
  observer->owner = owner;
  observer->name = name;
  observer->senderRaw = sender;
  observer->senderGuard = sender;
  observer->callback = std::move(callback);
  bool firstForOwner = false;
  {
    std::lock_guard lock(mutex_);
    // Taken under the same lock as the insertion, so each list stays sorted by token, which the
    // merge in post() relies on.
    observer->token = nextToken_++;
    // One destroyed connection serves all observers of an owner. The owner stays in this set even
    // when its observers are removed, until it is destroyed.
    firstForOwner = owner && !connectedOwners_.contains(owner);
    if (firstForOwner)
      connectedOwners_.insert(owner);
    (name.isEmpty() ? anyName_ : byName_[name]).push_back(observer);
    if (owner)
      byOwner_[owner].push_back(observer);
    ++observerCount_;
  }
  if (firstForOwner)
    connect(owner, &QObject::destroyed, this, [this, owner] { ownerDestroyed(owner); },
            Qt::DirectConnection);
  return observer->token;
}

// The caller must hold the mutex. Matching observers leave the name lists first, then their
// owner's list, and lists left empty are erased.
template <typename Pred> void VQNotificationCenter::removeWhere(Pred pred) {
  std::vector<std::shared_ptr<Observer>> removed;
  auto strip = [&](ObserverList &list) {
    std::erase_if(list, [&](const std::shared_ptr<Observer> &o) {
      if (!o->alive) {
        // It left observerCount_ when its owner was destroyed, so it must not join the removed
        // ones, which are subtracted below.
        --departed_; // its owner went: dropped now that the list is walked anyway
        return true;
      }
      if (!pred(*o))
        return false;
      o->alive = false; // a delivery in progress skips it
      removed.push_back(o);
      return true;
    });
  };
  strip(anyName_);
  for (auto it = byName_.begin(); it != byName_.end();) {
    strip(*it);
    it = it->empty() ? byName_.erase(it) : std::next(it);
  }
  observerCount_ -= int(removed.size());
  for (const std::shared_ptr<Observer> &o : removed)
    if (auto owned = byOwner_.find(o->ownerRaw); owned != byOwner_.end()) {
      std::erase(*owned, o);
      if (owned->empty())
        byOwner_.erase(owned);
    }
}

void VQNotificationCenter::removeObserver(Token token) {
  std::lock_guard lock(mutex_);
  removeWhere([token](const Observer &o) { return o.token == token; });
}

void VQNotificationCenter::removeObserver(QObject *owner) { removeObserver(owner, QString(), nullptr); }

void VQNotificationCenter::removeObserver(QObject *owner, const QString &name, QObject *sender) {
  if (!owner)
    return;
  std::lock_guard lock(mutex_);
  removeWhere([&](const Observer &o) {
    return o.ownerRaw == owner && (name.isEmpty() || o.name == name) && (!sender || o.senderRaw == sender);
  });
}

void VQNotificationCenter::ownerDestroyed(QObject *owner) {
  std::lock_guard lock(mutex_);
  // Forgotten so that a later object at the same address gets a connection of its own.
  connectedOwners_.remove(owner);
  // The owner's observers go dead at once and leave the lists in batches:
  // a closing timeline's thousands of clips each going through every list
  // would take quadratic time.
  for (const std::shared_ptr<Observer> &o : byOwner_.take(owner))
    if (o->alive.exchange(false)) {
      --observerCount_;
      ++departed_;
    }
  // The false predicate removes no live observer, only the dead ones. With ten observers of ten
  // owners, the sixth owner to go leaves 4 live against 6 departed and starts the sweep, so its
  // cost is spread over many removals.
  if (departed_ > observerCount_)
    removeWhere([](const Observer &) { return false; });
}

void VQNotificationCenter::post(const QString &name, QObject *sender, const QVariantMap &userInfo) {
  post(VQNotification{name, sender, {}, userInfo});
}

void VQNotificationCenter::post(const VQNotification &note) {
  // Deliver from a snapshot so that callbacks may add or remove observers;
  // one removed during this delivery is skipped through its alive flag.
  QVarLengthArray<std::shared_ptr<Observer>, 32> targets;
  {
    std::lock_guard lock(mutex_);
    // Merge the name's observers with the every-name ones by registration order.
    static const ObserverList none;
    auto named = byName_.constFind(note.name);
    const ObserverList &a = named == byName_.constEnd() ? none : *named;
    const ObserverList &b = anyName_;
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
      // Takes the smaller token, or whatever list is left: named tokens 1 and 4 with every-name
      // token 2 are called as 1, 2, 4.
      const bool takeA = j == b.size() || (i < a.size() && a[i]->token < b[j]->token);
      const auto &o = takeA ? a[i++] : b[j++];
      if (o->matches(note))
        targets.push_back(o);
    }
  }
  // Checked just before each call, since an earlier callback may have removed a later observer or
  // destroyed its owner.
  for (const auto &o : targets)
    if (o->callable())
      o->callback(note);
}

// With both flags set, name and sender must both agree; one flag alone ignores the other field.
static bool coalesces(const VQNotification &a, const VQNotification &b, int coalescing) {
  if (coalescing == VQNotificationCenter::CoalesceNone)
    return false;
  if ((coalescing & VQNotificationCenter::CoalesceOnName) && a.name != b.name)
    return false;
  if ((coalescing & VQNotificationCenter::CoalesceOnSender) && a.object != b.object)
    return false;
  return true;
}

void VQNotificationCenter::dequeueMatching(const VQNotification &note, int coalescing) {
  std::lock_guard lock(mutex_);
  std::erase_if(queue_, [&](const Pending &p) { return coalesces(p.note, note, coalescing); });
}

void VQNotificationCenter::enqueue(const VQNotification &note, PostingStyle style, int coalescing) {
  // Matching queued notifications give way to the new one, which goes to the back of the queue.
  // This happens for immediate posts too, so the older ones are not delivered afterwards.
  dequeueMatching(note, coalescing);
  if (style == PostingStyle::Now) {
    post(note);
    return;
  }
  bool schedule = false;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(Pending{note, note.object});
    // Only the first entry since the last flush schedules a delivery; later ones ride along with
    // it.
    schedule = !flushScheduled_;
    flushScheduled_ = true;
  }
  if (schedule)
    QMetaObject::invokeMethod(this, &VQNotificationCenter::deliverQueued, Qt::QueuedConnection);
}

void VQNotificationCenter::deliverQueued() {
  std::vector<Pending> batch;
  {
    std::lock_guard lock(mutex_);
    // Swapping out the batch and clearing the flag together lets a callback enqueue more: that
    // goes into a new batch with its own scheduled call.
    batch.swap(queue_);
    flushScheduled_ = false;
  }
  // A notification whose sender died while it waited is dropped; one posted without a sender is
  // still delivered.
  for (const Pending &p : batch)
    if (!p.note.object || !p.sender.isNull())
      post(p.note);
}

int VQNotificationCenter::observerCount() const {
  std::lock_guard lock(mutex_);
  // Counts live observers only, not dead ones still waiting in the lists for a sweep.
  return observerCount_;
}
