#pragma once
// The build version text shown by the welcome window and the About panel:
// "<short version> build <bundle version>", with "0.0.0" and "0" standing in
// for missing values.
#include <QString>

namespace VQBuildVersion {
QString string();
QString format(const QString &shortVersion, const QString &bundleVersion);
} // namespace VQBuildVersion
