#pragma once
// Whether a newer release is out: once per run the site is asked for the
// newest version, and every later question compares against that answer.
// The request runs on a worker thread of its own with a time limit and a
// capped answer, so a silent or hostile server cannot hold the program.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <mutex>

// One check against one endpoint: asks at most once, then keeps the outcome.
class VQUpdateCheck {
public:
  static constexpr int DefaultTimeoutMs = 5000;
  static constexpr qsizetype MaxAnswerBytes = 64 * 1024;

  VQUpdateCheck(const QUrl &checkEndpoint, const QString &releaseVersion, int timeoutMs = DefaultTimeoutMs);

  // The newest version when it is later than the release, else empty.
  QString newBuildAvailable();
  int requestCount() const { return requests_.load(); }

private:
  QUrl endpoint_;
  QString release_;
  int timeoutMs_;
  std::once_flag once_;
  QString newest_;
  std::atomic<int> requests_{0};
};

class VQUpdateChecker {
public:
  // "<release> build <build>", "0.0.0" and "0" standing in for empty parts.
  static QString buildVersionString();
  static QString buildVersionString(const QString &release, const QString &build);
  static QString releaseVersionString();
  static QString buildNumberString();
  // The system's product type and version without blanks ("debian12").
  static QString OSVersionString();

  // The site's base address, a registered default ("siteAddress").
  static QString siteAddress();
  static QUrl checkURL();       // the check endpoint with "os"
  static QUrl latestBuildURL(); // the download page with "os" and "app_version"

  // The program's check: the first call asks the site, later ones reuse it.
  static QString newBuildAvailable();

  // "2.0.0" -> "2"; "2.10" stays.
  static QString versionWithoutTrailingZeros(QString version);
  // Digit runs compare by value ("1.10" after "1.9"); -1, 0 or 1.
  static int compareVersions(const QString &a, const QString &b);
  // The "newest" of an answer whose "status" is 0 (absent counts as 0); empty
  // for anything else. An answer that is not JSON is logged.
  static QString newestFromAnswer(const QByteArray &answer);
  // The newest version when it is later than the release, else empty; an
  // empty newest stands for the release itself.
  static QString newerVersion(const QString &release, const QString &newest);
  // One GET; the whole body, or empty after an error, a timeout or an answer
  // over the cap. Blocks the caller (without running its event loop).
  static QByteArray fetch(const QUrl &url, int timeoutMs, qsizetype maxBytes);
};
