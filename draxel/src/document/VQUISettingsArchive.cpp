/*
 * Turns a map of interface settings into compact JSON bytes and back. Decoding reports failure in
 * two ways, a parse error or valid JSON whose top level is something else, and the caller gets
 * none rather than an empty map.
 */
#include "document/VQUISettingsArchive.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace VQUISettingsArchive {
QByteArray encode(const QVariantMap &settings) {
  return QJsonDocument(QJsonObject::fromVariantMap(settings)).toJson(QJsonDocument::Compact);
}

std::optional<QVariantMap> decode(const QByteArray &bytes, QString *error) {
  QJsonParseError parse;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
  if (parse.error != QJsonParseError::NoError) {
    if (error) *error = parse.errorString();
    return std::nullopt;
  }
  // A top-level array such as [1,2] parses without error, so it has to be turned down here.
  if (!document.isObject()) {
    if (error) *error = QStringLiteral("not a JSON object");
    return std::nullopt;
  }
  return document.object().toVariantMap();
}
} // namespace VQUISettingsArchive
