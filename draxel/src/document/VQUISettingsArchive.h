#pragma once
// The "ui-settings" file: JSON of one object. The null marker is JSON null;
// anything that is not a JSON object is no saved state.

#include <QByteArray>
#include <QVariantMap>

#include <optional>

namespace VQUISettingsArchive {
QByteArray encode(const QVariantMap &settings);
// None with an error text when the bytes hold no JSON object.
std::optional<QVariantMap> decode(const QByteArray &bytes, QString *error = nullptr);
} // namespace VQUISettingsArchive
