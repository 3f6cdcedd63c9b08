#pragma once
// User defaults: typed values stored with QSettings, over registered
// defaults that come from the resource "Draxel-Preferences".
//
// A read answers the stored value, else the registered one, else the empty
// answer of its type (false, 0, "", empty list or map). Test mode moves the
// shared defaults to a temporary file so tests never touch the user's.
// Reads and writes are locked: drop-import workers read defaults too.

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class VQDefaults {
public:
  explicit VQDefaults(const QString &filePath); // an INI file of its own
  ~VQDefaults();
  VQDefaults(const VQDefaults &) = delete;
  VQDefaults &operator=(const VQDefaults &) = delete;

  // The shared defaults of the program (the user's settings file, or the
  // temporary one in test mode). The registered defaults from the resource
  // are loaded when it is first made.
  static VQDefaults &standard();
  // Switches standard() to a fresh temporary file, for tests; the registered
  // defaults are loaded again. Returns the new file's path.
  static QString enterTestMode();

  // Replaces entries of the registration domain (not stored, never saved).
  void registerDefaults(const QVariantMap &defaults);
  // Registers the key/value pairs of a JSON object resource; false when it is
  // missing or unreadable, in which case nothing is registered.
  bool registerDefaultsFromResource(const QString &resourcePath = QStringLiteral(":/Draxel-Preferences.json"));
  QVariantMap registeredDefaults() const;

  QVariant objectForKey(const QString &key) const;
  bool hasStoredValue(const QString &key) const;
  QString stringForKey(const QString &key) const;
  bool boolForKey(const QString &key) const;
  qint64 integerForKey(const QString &key) const;
  double doubleForKey(const QString &key) const;
  QStringList stringListForKey(const QString &key) const;
  QVariantList arrayForKey(const QString &key) const;
  QVariantMap dictionaryForKey(const QString &key) const;

  void setObject(const QString &key, const QVariant &value);
  void setString(const QString &key, const QString &value) { setObject(key, value); }
  void setBool(const QString &key, bool value) { setObject(key, value); }
  void setInteger(const QString &key, qint64 value) { setObject(key, value); }
  void setDouble(const QString &key, double value) { setObject(key, value); }
  void removeObjectForKey(const QString &key);
  // Writes the file now, unless writes are held (then letting go writes it).
  void synchronize();
  // While held, changes stay in memory and are read back from there: neither
  // QSettings' own save after a change nor synchronize() writes the file, so
  // the start-up waits for no disk before its first window is painted.
  // Letting go writes what waits.
  void holdWrites();
  void releaseWrites();

  QString fileName() const;

private:
  struct UserTag {};
  explicit VQDefaults(UserTag);

  mutable std::mutex lock_;
  std::atomic<bool> writesHeld_{false};
  std::unique_ptr<QSettings> settings_;
  QVariantMap registered_;
};
