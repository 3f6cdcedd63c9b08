#include "kit/VQObservable.h"

#include <QVarLengthArray>
#include <QtGlobal>

struct VQObservationToken::State {
  std::weak_ptr<VQObservable::Registry> registry;
  QString key;
  int options = 0;
  VQObservable::Callback callback;
  bool alive = true;
};

struct VQObservable::Registry {
  // Per announced key: its observers and the old values taken at
  // will-change, in nesting order. One hash look-up per announcement.
  struct Key {
    std::vector<std::shared_ptr<VQObservationToken::State>> observers;
    std::vector<QVariant> pendingOld;
  };
  QHash<QString, Key> keys;
  QHash<QString, QStringList> dependents; // source key -> keys that depend on it
  std::shared_ptr<const QHash<QString, QStringList>> sharedDependents;
  // The announced keys of a key with dependents, worked out once.
  QHash<QString, QStringList> announced;
  // Will-changes of keys nobody observed and no key depends on: they keep
  // no old value, and their did-change has nobody to tell.
  int unheard = 0;

  bool hasDependents(const QString &key) const {
    return dependents.contains(key) || (sharedDependents && sharedDependents->contains(key));
  }

  // The observers of one announcement, copied so that callbacks may add or
  // drop observations; most keys have one or two.
  using ObserverCopy = QVarLengthArray<std::shared_ptr<VQObservationToken::State>, 4>;
  static ObserverCopy copyOf(const Key &key) { return ObserverCopy(key.observers.begin(), key.observers.end()); }

  void remove(const VQObservationToken::State *state) {
    auto it = keys.find(state->key);
    if (it == keys.end())
      return;
    std::erase_if(it->observers, [state](const auto &s) { return s.get() == state; });
  }
};

VQObservationToken &VQObservationToken::operator=(VQObservationToken &&other) noexcept {
  if (this != &other) {
    invalidate();
    state_ = std::move(other.state_);
  }
  return *this;
}

VQObservationToken::~VQObservationToken() { invalidate(); }

void VQObservationToken::invalidate() {
  if (!state_)
    return;
  state_->alive = false;
  if (auto registry = state_->registry.lock())
    registry->remove(state_.get());
  state_.reset();
}

VQObservable::VQObservable() : registry_(std::make_shared<Registry>()) {}

VQObservable::~VQObservable() {
  // Tokens that outlive the model find the registry gone and do nothing.
  for (auto &key : registry_->keys)
    for (auto &state : key.observers)
      state->alive = false;
}

QVariant VQObservable::valueForKey(const QString &) const { return {}; }

void VQObservable::setKeyDependencies(const QString &dependent, const QStringList &sources) {
  registry_->announced.clear();
  for (const QString &source : sources)
    if (!registry_->dependents[source].contains(dependent))
      registry_->dependents[source].append(dependent);
}

void VQObservable::setSharedKeyDependencies(std::shared_ptr<const KeyDependencyTable> table) {
  registry_->sharedDependents = std::move(table);
  registry_->announced.clear();
}

QStringList VQObservable::announcedKeys(const QString &key) const {
  const auto cached = registry_->announced.constFind(key);
  if (cached != registry_->announced.constEnd())
    return *cached;
  // The key first, then its dependents (transitively), each once.
  QStringList keys{key};
  const auto *shared = registry_->sharedDependents.get();
  for (int i = 0; i < keys.size(); ++i) {
    for (const QString &dependent : registry_->dependents.value(keys[i]))
      if (!keys.contains(dependent))
        keys.append(dependent);
    if (shared)
      for (const QString &dependent : shared->value(keys[i]))
        if (!keys.contains(dependent))
          keys.append(dependent);
  }
  registry_->announced.insert(key, keys);
  return keys;
}

VQObservationToken VQObservable::observe(const QString &key, int options, Callback callback) {
  auto state = std::make_shared<VQObservationToken::State>();
  state->registry = registry_;
  state->key = key;
  state->options = options;
  state->callback = std::move(callback);
  registry_->keys[key].observers.push_back(state);
  if (options & Initial) {
    VQKeyChange change;
    change.key = key;
    change.initial = true;
    if (options & New)
      change.newValue = valueForKey(key);
    state->callback(change);
  }
  return VQObservationToken(state);
}

void VQObservable::willChangeValueForKey(const QString &key) {
  Registry &registry = *registry_;
  const bool dependents = registry.hasDependents(key);
  Registry::Key *own = nullptr;
  if (!dependents) {
    const auto found = registry.keys.find(key);
    if (found == registry.keys.end() || found->observers.empty()) {
      ++registry.unheard;
      return;
    }
    own = &*found;
  }
  std::shared_ptr<Registry> holder; // callbacks may drop the model; keep the registry
  const auto announce = [&](const QString &k, Registry::Key &entry) {
    bool wantsOld = false;
    bool wantsPrior = false;
    for (const auto &s : entry.observers) {
      wantsOld |= bool(s->options & Old);
      wantsPrior |= bool(s->options & Prior);
    }
    entry.pendingOld.push_back(wantsOld ? valueForKey(k) : QVariant());
    if (!wantsPrior)
      return;
    if (!holder)
      holder = registry_;
    const QVariant oldValue = entry.pendingOld.back();
    for (const auto &s : Registry::copyOf(entry)) {
      if (!s->alive || !(s->options & Prior))
        continue;
      VQKeyChange change;
      change.key = k;
      change.prior = true;
      if (s->options & Old)
        change.oldValue = oldValue;
      s->callback(change);
    }
  };
  if (own)
    announce(key, *own);
  else
    for (const QString &k : announcedKeys(key))
      announce(k, registry.keys[k]);
}

void VQObservable::didChangeValueForKey(const QString &key) {
  Registry &registry = *registry_;
  std::shared_ptr<Registry> holder;
  const auto announce = [&](const QString &k) {
    const auto found = registry.keys.find(k);
    if (found == registry.keys.end() || found->pendingOld.empty()) {
      // The will-change nobody heard; an observer that came since hears the
      // change without an old value.
      if (registry.unheard > 0) {
        --registry.unheard;
        if (found == registry.keys.end() || found->observers.empty())
          return;
      } else {
        qWarning("VQObservable: didChange for \"%s\" without willChange", qPrintable(k));
        if (found == registry.keys.end())
          return;
      }
    }
    QVariant oldValue;
    if (!found->pendingOld.empty()) {
      oldValue = std::move(found->pendingOld.back());
      found->pendingOld.pop_back();
    }
    if (found->observers.empty())
      return;
    if (!holder)
      holder = registry_;
    // The hash may grow while callbacks run: nothing below touches `found`.
    const Registry::ObserverCopy observers = Registry::copyOf(*found);
    QVariant newValue;
    bool newFetched = false;
    for (const auto &s : observers) {
      if (!s->alive)
        continue;
      VQKeyChange change;
      change.key = k;
      if (s->options & Old)
        change.oldValue = oldValue;
      if (s->options & New) {
        if (!newFetched) {
          newValue = valueForKey(k);
          newFetched = true;
        }
        change.newValue = newValue;
      }
      s->callback(change);
    }
  };
  if (!registry.hasDependents(key))
    announce(key);
  else
    for (const QString &k : announcedKeys(key))
      announce(k);
}
