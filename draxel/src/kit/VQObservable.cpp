#include "kit/VQObservable.h"

#include <QtGlobal>

struct VQObservationToken::State {
  std::weak_ptr<VQObservable::Registry> registry;
  QString key;
  int options = 0;
  VQObservable::Callback callback;
  bool alive = true;
};

struct VQObservable::Registry {
  QHash<QString, std::vector<std::shared_ptr<VQObservationToken::State>>> observers;
  QHash<QString, QStringList> dependents; // source key -> keys that depend on it
  std::shared_ptr<const QHash<QString, QStringList>> sharedDependents;
  // Old values taken at will-change, per key, in nesting order.
  QHash<QString, std::vector<QVariant>> pendingOld;

  void remove(const VQObservationToken::State *state) {
    auto it = observers.find(state->key);
    if (it == observers.end())
      return;
    std::erase_if(*it, [state](const auto &s) { return s.get() == state; });
    if (it->empty())
      observers.erase(it);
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
  for (auto &list : registry_->observers)
    for (auto &state : list)
      state->alive = false;
}

QVariant VQObservable::valueForKey(const QString &) const { return {}; }

void VQObservable::setKeyDependencies(const QString &dependent, const QStringList &sources) {
  for (const QString &source : sources)
    if (!registry_->dependents[source].contains(dependent))
      registry_->dependents[source].append(dependent);
}

void VQObservable::setSharedKeyDependencies(std::shared_ptr<const KeyDependencyTable> table) {
  registry_->sharedDependents = std::move(table);
}

QStringList VQObservable::announcedKeys(const QString &key) const {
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
  return keys;
}

VQObservationToken VQObservable::observe(const QString &key, int options, Callback callback) {
  auto state = std::make_shared<VQObservationToken::State>();
  state->registry = registry_;
  state->key = key;
  state->options = options;
  state->callback = std::move(callback);
  registry_->observers[key].push_back(state);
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
  auto registry = registry_; // callbacks may drop the last token; keep the registry
  for (const QString &k : announcedKeys(key)) {
    auto observers = registry->observers.value(k);
    bool wantsOld = false;
    for (const auto &s : observers)
      wantsOld |= bool(s->options & Old);
    registry->pendingOld[k].push_back(wantsOld ? valueForKey(k) : QVariant());
    for (const auto &s : observers) {
      if (!s->alive || !(s->options & Prior))
        continue;
      VQKeyChange change;
      change.key = k;
      change.prior = true;
      if (s->options & Old)
        change.oldValue = registry->pendingOld[k].back();
      s->callback(change);
    }
  }
}

void VQObservable::didChangeValueForKey(const QString &key) {
  auto registry = registry_;
  for (const QString &k : announcedKeys(key)) {
    QVariant oldValue;
    auto pending = registry->pendingOld.find(k);
    if (pending != registry->pendingOld.end() && !pending->empty()) {
      oldValue = pending->back();
      pending->pop_back();
    } else {
      qWarning("VQObservable: didChange for \"%s\" without willChange", qPrintable(k));
    }
    auto observers = registry->observers.value(k);
    if (observers.empty())
      continue;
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
  }
}
