/*
 * Joins the application's version and the bundle version fixed at compile time into one text.
 */
#include "shell/VQBuildVersion.h"

#include <QCoreApplication>

#ifndef VQ_BUNDLE_VERSION
#define VQ_BUNDLE_VERSION "1"
#endif

namespace VQBuildVersion {

QString format(const QString &shortVersion, const QString &bundleVersion) {
  // Both values go in at once, so a "%2" inside shortVersion stays as text; "" and "7" give "0.0.0
  // build 7".
  return QStringLiteral("%1 build %2")
      .arg(shortVersion.isEmpty() ? QStringLiteral("0.0.0") : shortVersion,
           bundleVersion.isEmpty() ? QStringLiteral("0") : bundleVersion);
}

QString string() {
  return format(QCoreApplication::applicationVersion(), QStringLiteral(VQ_BUNDLE_VERSION));
}

} // namespace VQBuildVersion
