#pragma once
// Named notifications between panes, documents and models.
//
// Observers register for a name (or every name) and either one sender or
// any sender; a post calls the matching observers synchronously, in the
// order they registered. Each observer belongs to an owner object and is
// dropped when the owner is destroyed. A queued post is delivered later
// ("as soon as possible": on the next turn of the event loop) or at once
// ("now"), after removing matching queued posts (coalescing).

#include <QHash>
#include <QObject>
#include <QSet>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct VQNotification {
  QString name;
  QObject *object = nullptr; // the sender; observers may filter on it
  QVariant payload;          // an object that is not a QObject (e.g. a list of nodes)
  QVariantMap userInfo;
};

class VQNotificationCenter : public QObject {
  Q_OBJECT
public:
  using Callback = std::function<void(const VQNotification &)>;
  using Token = quint64;

  enum class PostingStyle { Now, AsSoonAsPossible };
  enum Coalescing { CoalesceNone = 0, CoalesceOnName = 1, CoalesceOnSender = 2 };

  VQNotificationCenter();
  ~VQNotificationCenter() override;

  // The process-wide centre (created on first use, on the main thread).
  static VQNotificationCenter &defaultCenter();

  // An empty name observes every name; a null sender observes every sender.
  // A non-null sender filter never matches again once that sender is gone,
  // so a new object at the same address is not mistaken for it.
  Token addObserver(QObject *owner, const QString &name, QObject *sender, Callback callback);

  void removeObserver(Token token);
  void removeObserver(QObject *owner); // every registration of the owner
  void removeObserver(QObject *owner, const QString &name, QObject *sender);

  void post(const VQNotification &note);
  void post(const QString &name, QObject *sender = nullptr, const QVariantMap &userInfo = {});

  // Coalescing compares name and/or sender with notifications already queued
  // and drops those before this one is queued (or, for Now, posted).
  void enqueue(const VQNotification &note, PostingStyle style,
               int coalescing = CoalesceOnName | CoalesceOnSender);
  void dequeueMatching(const VQNotification &note, int coalescing);

  int observerCount() const;

private:
  struct Observer;
  struct Pending {
    VQNotification note;
    QPointer<QObject> sender; // a queued post of a destroyed sender is dropped
  };

  void deliverQueued();
  void ownerDestroyed(QObject *owner);

  using ObserverList = std::vector<std::shared_ptr<Observer>>;
  template <typename Pred> void removeWhere(Pred pred); // with mutex_ held

  mutable std::mutex mutex_;
  QHash<QString, ObserverList> byName_; // observers of one name, in registration order
  ObserverList anyName_;                // observers of every name
  int observerCount_ = 0;
  QSet<QObject *> connectedOwners_; // owners whose destruction we watch
  QHash<QObject *, ObserverList> byOwner_; // the live observers of each owner
  int departed_ = 0;                       // observers whose owner went, still listed
  std::vector<Pending> queue_;
  bool flushScheduled_ = false;
  Token nextToken_ = 1;
};
