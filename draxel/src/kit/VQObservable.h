#pragma once
// Key-value observation for models.
//
// A model announces a key with willChange/didChange around every store
// (setValue does this on every set, whether the value changed or not).
// Observers of a key are told before (when they ask for prior
// notifications) and after; keys declared dependent on another key are
// announced together with it. The Initial option calls the observer once,
// at registration, with the current value. An observation lasts as long as
// its token.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class VQObservable;

struct VQKeyChange {
  QString key;
  bool prior = false;   // true for the will-change call
  bool initial = false; // true for the call made at registration
  QVariant oldValue;    // with the Old option
  QVariant newValue;    // with the New option (not on prior calls)
};

class VQObservationToken {
public:
  VQObservationToken() = default;
  VQObservationToken(VQObservationToken &&) noexcept = default;
  VQObservationToken &operator=(VQObservationToken &&) noexcept;
  ~VQObservationToken();
  void invalidate();
  bool isValid() const { return bool(state_); }

private:
  friend class VQObservable;
  struct State;
  explicit VQObservationToken(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

class VQObservable {
public:
  enum Option { New = 1, Old = 2, Initial = 4, Prior = 8 };
  using Callback = std::function<void(const VQKeyChange &)>;

  VQObservable();
  virtual ~VQObservable();
  VQObservable(const VQObservable &) = delete;
  VQObservable &operator=(const VQObservable &) = delete;

  [[nodiscard]] VQObservationToken observe(const QString &key, int options, Callback callback);

  // The current value of a key, for New, Old and Initial. Models override it.
  virtual QVariant valueForKey(const QString &key) const;

  void willChangeValueForKey(const QString &key);
  void didChangeValueForKey(const QString &key);

protected:
  // "dependent" is announced whenever any of "sources" is.
  void setKeyDependencies(const QString &dependent, const QStringList &sources);
  // A table of dependencies (source key -> dependent keys) shared by every
  // model of a class, so that making a model builds no table of its own.
  using KeyDependencyTable = QHash<QString, QStringList>;
  void setSharedKeyDependencies(std::shared_ptr<const KeyDependencyTable> table);

  // Stores and announces on every call, changed or not.
  template <typename T, typename U> void setValue(const QString &key, T &field, U &&value) {
    willChangeValueForKey(key);
    field = std::forward<U>(value);
    didChangeValueForKey(key);
  }

private:
  friend class VQObservationToken;
  struct Registry;
  QStringList announcedKeys(const QString &key) const;
  std::shared_ptr<Registry> registry_;
};
