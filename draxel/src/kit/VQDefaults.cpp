/*
 * Reads settings from an INI file first and from registered defaults second, and writes to the
 * file only. The typed getters fetch through objectForKey() and then convert, since the file gives
 * back strings where the defaults hold typed JSON values. lock_ guards both stores and is not
 * recursive, so a method holding it must not call another that takes it. Between holdWrites() and
 * releaseWrites(), changes stay in memory and reach the file when the hold ends.
 */
#include "kit/VQDefaults.h"

#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>

#include <cmath>
#include <utility>
#include <limits>

namespace {
VQDefaults *gStandard = nullptr;

// QSettings saves on its own once the event loop runs after a change; while
// its owner holds writes, that save waits for the owner's.
class HoldableSettings : public QSettings {
public:
  template <typename... Arguments>
  explicit HoldableSettings(const std::atomic<bool> &held, Arguments &&...arguments)
      : QSettings(std::forward<Arguments>(arguments)...), held_(held) {}

protected:
  bool event(QEvent *event) override {
    if (event->type() == QEvent::UpdateRequest && held_)
      return true;
    return QSettings::event(event);
  }

private:
  // Refers to the flag of the owning VQDefaults, which must outlive this object.
  const std::atomic<bool> &held_;
};
QTemporaryDir *gTestDir = nullptr;

// QSettings writes an INI file whose values come back as strings; a typed
// read must read "true"/"false" and numbers in the C locale.
bool toBool(const QVariant &v) {
  if (v.typeId() == QMetaType::QString) {
    const QString s = v.toString().trimmed().toLower();
    if (s == QLatin1String("true") || s == QLatin1String("yes"))
      return true;
    if (s == QLatin1String("false") || s == QLatin1String("no") || s.isEmpty())
      return false;
    // Other text is true if it is a nonzero number: "0.5" is true, "0" and "maybe" are false.
    bool ok = false;
    const double d = s.toDouble(&ok);
    return ok && d != 0;
  }
  return v.toBool();
}
// Cuts toward zero, so -2.7 gives -2. Converting a double outside the integer's range is undefined
// in C++, so values near the limits, at about 9.22e18, are clamped first.
qint64 truncated(double d) {
  if (std::isnan(d))
    return 0;
  if (d >= 9.2e18)
    return std::numeric_limits<qint64>::max();
  if (d <= -9.2e18)
    return std::numeric_limits<qint64>::min();
  return qint64(d);
}
} // namespace

VQDefaults::VQDefaults(const QString &filePath)
    : settings_(std::make_unique<HoldableSettings>(writesHeld_, filePath, QSettings::IniFormat)) {}

VQDefaults::VQDefaults(UserTag)
    : settings_(std::make_unique<HoldableSettings>(writesHeld_, QSettings::IniFormat, QSettings::UserScope,
                                                   QStringLiteral("Velmora"), QStringLiteral("Velmora"))) {}

VQDefaults::~VQDefaults() = default;

VQDefaults &VQDefaults::standard() {
  static std::mutex creation;
  std::lock_guard<std::mutex> guard(creation);
  if (!gStandard) {
    // The defaults are registered under the creation lock, so no other caller of standard() gets
    // the object before they are loaded.
    gStandard = new VQDefaults(UserTag{});
    gStandard->registerDefaultsFromResource();
  }
  return *gStandard;
}

QString VQDefaults::enterTestMode() {
  // The settings go before their directory, because destroying QSettings can still write to its
  // file. References obtained from standard() earlier are dangling after this, so call it before
  // other code has taken one.
  delete gStandard;
  delete gTestDir;
  gTestDir = new QTemporaryDir;
  gStandard = new VQDefaults(gTestDir->filePath(QStringLiteral("defaults.ini")));
  gStandard->registerDefaultsFromResource();
  return gStandard->fileName();
}

void VQDefaults::registerDefaults(const QVariantMap &defaults) {
  std::lock_guard<std::mutex> guard(lock_);
  // A key registered again takes the newer value; the other keys stay.
  for (auto it = defaults.begin(); it != defaults.end(); ++it)
    registered_.insert(it.key(), it.value());
}

QVariantMap VQDefaults::registeredDefaults() const {
  std::lock_guard<std::mutex> guard(lock_);
  return registered_;
}

// On failure this warns and leaves the registered defaults as they were.
bool VQDefaults::registerDefaultsFromResource(const QString &resourcePath) {
  QFile file(resourcePath);
  if (!file.open(QIODevice::ReadOnly)) {
    qWarning("VQDefaults: no registered defaults at %s", qPrintable(resourcePath));
    return false;
  }
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    qWarning("VQDefaults: %s is not a JSON object: %s", qPrintable(resourcePath),
             qPrintable(error.errorString()));
    return false;
  }
  registerDefaults(doc.object().toVariantMap());
  return true;
}

QVariant VQDefaults::objectForKey(const QString &key) const {
  std::lock_guard<std::mutex> guard(lock_);
  const QVariant stored = settings_->value(key);
  // A key found in neither place gives an invalid QVariant, which the typed getters turn into
  // zero, false or empty.
  return stored.isValid() ? stored : registered_.value(key);
}

// Registered defaults do not count here.
bool VQDefaults::hasStoredValue(const QString &key) const {
  std::lock_guard<std::mutex> guard(lock_);
  return settings_->contains(key);
}

QString VQDefaults::stringForKey(const QString &key) const {
  const QVariant v = objectForKey(key);
  return v.canConvert<QString>() ? v.toString() : QString();
}

bool VQDefaults::boolForKey(const QString &key) const { return toBool(objectForKey(key)); }

qint64 VQDefaults::integerForKey(const QString &key) const {
  // Fractions are cut off, as a typed integer read of a stored number does.
  const QVariant v = objectForKey(key);
  if (v.typeId() == QMetaType::QString) {
    const QString s = v.toString().trimmed();
    bool ok = false;
    // Tried before the double conversion so that integers above 2^53 keep all their digits.
    const qint64 i = s.toLongLong(&ok);
    if (ok)
      return i;
    if (toBool(v) && s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
      return 1;
    // "3.9" gives 3, and text that is no number gives 0.
    return truncated(s.toDouble());
  }
  // QVariant's own conversion would round, turning 2.7 into 3 instead of 2.
  if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
    return truncated(v.toDouble());
  return v.toLongLong();
}

double VQDefaults::doubleForKey(const QString &key) const {
  const QVariant v = objectForKey(key);
  if (v.typeId() == QMetaType::QString)
    return v.toString().trimmed().toDouble(); // QString::toDouble is locale independent
  return v.toDouble();
}

QStringList VQDefaults::stringListForKey(const QString &key) const {
  const QVariant v = objectForKey(key);
  // QSettings reads a list of one string back from an INI file as a plain string, so it is wrapped
  // in a list again.
  if (v.typeId() == QMetaType::QString)
    return v.toString().isEmpty() ? QStringList() : QStringList{v.toString()};
  return v.toStringList();
}

QVariantList VQDefaults::arrayForKey(const QString &key) const {
  const QVariant v = objectForKey(key);
  if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList)
    return v.toList();
  return {};
}

QVariantMap VQDefaults::dictionaryForKey(const QString &key) const {
  const QVariant v = objectForKey(key);
  return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

void VQDefaults::setObject(const QString &key, const QVariant &value) {
  // Handled before the lock is taken, since removeObjectForKey() takes it too and would deadlock.
  // The registered default shows through again afterwards.
  if (!value.isValid()) {
    removeObjectForKey(key);
    return;
  }
  std::lock_guard<std::mutex> guard(lock_);
  settings_->setValue(key, value);
}

void VQDefaults::removeObjectForKey(const QString &key) {
  std::lock_guard<std::mutex> guard(lock_);
  settings_->remove(key);
}

void VQDefaults::synchronize() {
  std::lock_guard<std::mutex> guard(lock_);
  // Does nothing during a hold; releaseWrites() syncs then.
  if (!writesHeld_)
    settings_->sync();
}

void VQDefaults::holdWrites() { writesHeld_ = true; }

void VQDefaults::releaseWrites() {
  std::lock_guard<std::mutex> guard(lock_);
  // Holds are not counted: one release ends them, and a release without a hold does not touch the
  // file.
  if (!writesHeld_.exchange(false))
    return;
  // A change while held left QSettings' save request taken but not done.
  settings_->sync();
}

QString VQDefaults::fileName() const { return settings_->fileName(); }
