// Reads arbitrary bytes as the site's answer to the update check and compares
// what it names with a few releases; the comparison must be a consistent
// order (antisymmetric, reflexive) whatever the texts are.
#include "document/VQUpdateChecker.h"

#include <QtGlobal>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  qSetMessagePattern(QStringLiteral("%{if-critical}%{message}%{endif}"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  const QByteArray answer(reinterpret_cast<const char *>(bytes), qsizetype(size));
  const QString newest = VQUpdateChecker::newestFromAnswer(answer);
  // The raw bytes as a version too: the comparison sees every kind of text.
  const QString raw = QString::fromUtf8(answer);
  for (const QString &release : {QStringLiteral("1.0"), QStringLiteral("0.1"), QStringLiteral("10.2.0"), raw}) {
    const QString newer = VQUpdateChecker::newerVersion(release, newest);
    if (!newer.isEmpty() && newer != newest) std::abort();
    const int forward = VQUpdateChecker::compareVersions(release, newest);
    if (forward != -VQUpdateChecker::compareVersions(newest, release)) std::abort();
  }
  if (VQUpdateChecker::compareVersions(raw, raw) != 0) std::abort();
  if (VQUpdateChecker::versionWithoutTrailingZeros(raw).endsWith(QLatin1String(".0"))) std::abort();
  return 0;
}
