/*
 * Asks the site for the newest version, at most once per check, and compares the answer with the
 * running release. The waiting and non-waiting questions share one state object: the first runs
 * the request in the calling thread, the second hands it to a pool thread and reports nothing
 * until the answer is in. The request becomes JSON, then a version text, then a comparison in
 * which digit runs count as numbers. A failed request leaves the newest version empty, which reads
 * as no update, and is not repeated by that check.
 */
#include "document/VQUpdateChecker.h"

#include "kit/VQDefaults.h"
#include "theme/VQHttpGet.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSysInfo>
#include <QThread>
#include <QThreadPool>
#include <QUrlQuery>
#include <QtDebug>

#include <memory>

#ifndef VQ_RELEASE_VERSION
#define VQ_RELEASE_VERSION ""
#endif
#ifndef VQ_BUILD_NUMBER
#define VQ_BUILD_NUMBER ""
#endif

namespace {
const QString kCheckPath = QStringLiteral("/scripts/app/latest_build_version.php");
const QString kDownloadPath = QStringLiteral("/scripts/app/update_build.php");
const QString kSiteKey = QStringLiteral("siteAddress");

// Values percent-encoded here, so "+" and "&" in a version reach the site as
// themselves rather than as a blank or a new parameter.
QUrl endpointWithQuery(const QString &path, const QList<std::pair<QString, QString>> &items) {
  QUrl url(VQUpdateChecker::siteAddress() + path);
  QUrlQuery query;
  for (const auto &[key, value] : items)
    query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
  url.setQuery(query);
  return url;
}

// A digit run's value compared without converting it: no overflow on long runs.
int compareDigitRuns(QStringView a, QStringView b) {
  while (a.size() > 1 && a.front() == u'0') a = a.mid(1);
  while (b.size() > 1 && b.front() == u'0') b = b.mid(1);
  // Without leading zeros the longer run is the larger number, so "10" beats "9" on length alone.
  // Runs of equal length order the same as text and as numbers.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int order = a.compare(b);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

qsizetype digitRunEnd(const QString &text, qsizetype from) {
  while (from < text.size() && text[from].isDigit()) ++from;
  return from;
}

// Accepts a status sent as number, boolean or text, so 1, true and " 1 " all give 1. A missing
// value gives 0, which the caller takes as success.
qint64 integerOf(const QJsonValue &value) {
  if (value.isDouble()) return value.toInteger();
  if (value.isBool()) return value.toBool() ? 1 : 0;
  if (value.isString()) return value.toString().trimmed().toLongLong();
  return 0;
}
} // namespace

VQUpdateCheck::VQUpdateCheck(const QUrl &checkEndpoint, const QString &releaseVersion, int timeoutMs)
    : release_(releaseVersion), state_(std::make_shared<State>()) {
  state_->endpoint = checkEndpoint;
  state_->timeoutMs = timeoutMs;
}

void VQUpdateCheck::State::ask() {
  // A second thread arriving during the request blocks here until the first has finished, so after
  // this call the newest version can be read without a lock.
  std::call_once(asked, [this] {
    ++requests;
    newest = VQUpdateChecker::newestFromAnswer(VQUpdateChecker::fetch(endpoint, timeoutMs, MaxAnswerBytes));
    // Set last, with release order: a thread that sees the flag through the acquire load in
    // isAnswered also sees the finished text. Setting it earlier would let knownNewBuild read the
    // text while it is being written.
    answered.store(true, std::memory_order_release);
  });
}

QString VQUpdateCheck::newBuildAvailable() {
  state_->ask();
  return VQUpdateChecker::newerVersion(release_, state_->newest);
}

QString VQUpdateCheck::knownNewBuild() {
  if (isAnswered())
    return VQUpdateChecker::newerVersion(release_, state_->newest);
  // The task captures its own copy of the shared pointer, so the state lives until the request
  // ends even if the check is destroyed first. This once flag is separate from the one in ask: it
  // limits the queued tasks to one, while the other limits the requests.
  std::call_once(state_->started, [state = state_] { QThreadPool::globalInstance()->start([state] { state->ask(); }); });
  return {};
}

bool VQUpdateCheck::isAnswered() const { return state_->answered.load(std::memory_order_acquire); }
int VQUpdateCheck::requestCount() const { return state_->requests.load(); }

QString VQUpdateChecker::buildVersionString() { return buildVersionString(releaseVersionString(), buildNumberString()); }

QString VQUpdateChecker::buildVersionString(const QString &release, const QString &build) {
  return QStringLiteral("%1 build %2")
      .arg(release.isEmpty() ? QStringLiteral("0.0.0") : release, build.isEmpty() ? QStringLiteral("0") : build);
}

QString VQUpdateChecker::releaseVersionString() { return QStringLiteral(VQ_RELEASE_VERSION); }
QString VQUpdateChecker::buildNumberString() { return QStringLiteral(VQ_BUILD_NUMBER); }

QString VQUpdateChecker::OSVersionString() {
  QString text = QSysInfo::productType();
  const QString version = QSysInfo::productVersion();
  if (version != QLatin1String("unknown")) text += version;
  text.remove(QLatin1Char(' '));
  return text;
}

QString VQUpdateChecker::siteAddress() {
  // The endpoint paths begin with a slash, so trailing ones are cut to avoid a double slash at the
  // join.
  QString site = VQDefaults::standard().stringForKey(kSiteKey);
  while (site.endsWith(QLatin1Char('/'))) site.chop(1);
  return site;
}

QUrl VQUpdateChecker::checkURL() { return endpointWithQuery(kCheckPath, {{QStringLiteral("os"), OSVersionString()}}); }

QUrl VQUpdateChecker::latestBuildURL() {
  return endpointWithQuery(kDownloadPath, {{QStringLiteral("os"), OSVersionString()},
                                           {QStringLiteral("app_version"), releaseVersionString()}});
}

VQUpdateCheck &VQUpdateChecker::programCheck() {
  // The endpoint is fixed at the first question; the site is a default that
  // stays put for the run.
  static VQUpdateCheck *const check = new VQUpdateCheck(checkURL(), releaseVersionString());
  return *check;
}

QString VQUpdateChecker::newBuildAvailable() { return programCheck().newBuildAvailable(); }
QString VQUpdateChecker::knownNewBuild() { return programCheck().knownNewBuild(); }

QString VQUpdateChecker::versionWithoutTrailingZeros(QString version) {
  while (version.endsWith(QLatin1String(".0"))) version.chop(2);
  return version;
}

// Walks both texts together, digit runs by value and other characters one by one. For "1.10" and
// "1.9", the "1" and "." match, then 10 against 9 gives 1. Zero padding does not count, so "1.02"
// equals "1.2".
int VQUpdateChecker::compareVersions(const QString &a, const QString &b) {
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].isDigit() && b[j].isDigit()) {
      const qsizetype endA = digitRunEnd(a, i), endB = digitRunEnd(b, j);
      if (const int order = compareDigitRuns(QStringView(a).mid(i, endA - i), QStringView(b).mid(j, endB - j)))
        return order;
      i = endA;
      j = endB;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
    ++i;
    ++j;
  }
  // One text is used up and all before it matched, so the one with something left is the later:
  // "1.9.1" comes after "1.9", and "1.9b" does too.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

QString VQUpdateChecker::newestFromAnswer(const QByteArray &answer) {
  if (answer.isEmpty()) return {};
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
  if (error.error != QJsonParseError::NoError) {
    qWarning("\nserver response = %s", qPrintable(QString::fromUtf8(answer)));
    return {};
  }
  // Anything but an object with a text "newest" says nothing about versions.
  if (!document.isObject()) return {};
  const QJsonObject object = document.object();
  if (integerOf(object.value(QLatin1String("status"))) != 0) return {};
  const QJsonValue newest = object.value(QLatin1String("newest"));
  return newest.isString() ? newest.toString() : QString();
}

QString VQUpdateChecker::newerVersion(const QString &release, const QString &newest) {
  // A build without a release version has nothing to compare, so it never reports an update.
  if (release.isEmpty()) return {};
  const QString candidate = newest.isEmpty() ? release : newest;
  // Trailing ".0" parts go first, otherwise "2.0" would count as later than "2" by its leftover
  // characters. The candidate is returned as the site wrote it, untrimmed.
  return compareVersions(versionWithoutTrailingZeros(release), versionWithoutTrailingZeros(candidate)) < 0 ? candidate
                                                                                                          : QString();
}

QByteArray VQUpdateChecker::fetch(const QUrl &url, int timeoutMs, qsizetype maxBytes) {
  if (!url.isValid() || url.isEmpty()) return {};
  auto result = std::make_shared<QByteArray>();
  // A thread of its own with its own manager: the caller only waits for it,
  // so no event of the caller's runs in the middle of its work.
  std::unique_ptr<QThread> worker(QThread::create([url, timeoutMs, maxBytes, result] {
    *result = VQHttpGet(url, {timeoutMs, timeoutMs, maxBytes});
  }));
  worker->start();
  // The result is read only after the wait, when the worker has finished writing it; the thread
  // object must also have stopped before its owner deletes it on return.
  worker->wait();
  return *result;
}
