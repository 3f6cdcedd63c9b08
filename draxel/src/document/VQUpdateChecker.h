#pragma once
// Whether a newer release is out: once per run the site is asked for the
// newest version, and every later question compares against that answer.
// The request runs on a worker thread of its own with a time limit and a
// capped answer, so a silent or hostile server cannot hold the program.
// The main thread only ever asks for the answer already in (knownNewBuild):
// name lookups and a slow site never hold the interface.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <mutex>

// One check against one endpoint: asks at most once, then keeps the outcome.
class VQUpdateCheck {
public:
  static constexpr int DefaultTimeoutMs = 5000;
  static constexpr qsizetype MaxAnswerBytes = 64 * 1024;

  VQUpdateCheck(const QUrl &checkEndpoint, const QString &releaseVersion, int timeoutMs = DefaultTimeoutMs);

  // The newest version when it is later than the release, else empty.
  // Waits for the site: for worker threads only.
  QString newBuildAvailable();
  // Never waits: the outcome once the site has answered, else empty; the
  // first call starts the request on a pool thread.
  QString knownNewBuild();
  bool isAnswered() const;
  int requestCount() const;

private:
  // Shared with the pool task, which may outlive the check.
  struct State {
    QUrl endpoint;
    int timeoutMs;
    std::once_flag asked, started;
    QString newest;
    std::atomic<bool> answered{false};
    std::atomic<int> requests{0};
    void ask();
  };
  QString release_;
  std::shared_ptr<State> state_;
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
  static VQUpdateCheck &programCheck();
  // Waits for the answer (worker threads).
  static QString newBuildAvailable();
  // The answer already in, starting the check if need be (main thread).
  static QString knownNewBuild();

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
