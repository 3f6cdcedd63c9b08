/*
 * Converts dragged outline rows to a small XML property list and back. The writer emits an array
 * with one dictionary per row; the reader also takes a single dictionary directly under the root.
 * Reading is all or nothing: one bad row, a parse error or an empty list makes the whole payload
 * nullopt.
 */
#include "screenplay_editor/VQScreenplayNodePasteboard.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {
// Far above any outline's rows; a payload beyond it is not ours.
constexpr qsizetype kMaxPayloadBytes = 4 * 1024 * 1024;
constexpr qsizetype kMaxRows = 50000;

// Reads one <dict> of string values (the reader stands on its start element).
std::optional<VQScreenplayNodeReference> readRow(QXmlStreamReader &xml) {
  VQScreenplayNodeReference row;
  QString key;
  bool hasUid = false, hasVersion = false;
  while (xml.readNextStartElement()) {
    // Leaves the reader on the element's end tag, so name() below still gives this element's name
    // and the next loop step moves to its sibling. A nested element counts as an error.
    const QString text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (xml.hasError()) return std::nullopt;
    if (xml.name() == QLatin1String("key")) {
      key = text;
    } else if (xml.name() == QLatin1String("string")) {
      if (key == QLatin1String("uid")) row.uid = text, hasUid = true;
      if (key == QLatin1String("version")) row.version = text, hasVersion = true;
      // Each string uses up its key, so a second string without a key of its own is ignored.
      key.clear();
    }
  }
  // The loop also ends on a parse error, hence the check here. Both keys must be present, though
  // their values may be empty, and other keys are passed over.
  if (xml.hasError() || !hasUid || !hasVersion) return std::nullopt;
  return row;
}
} // namespace

QByteArray VQScreenplayNodePasteboardData(const QList<VQScreenplayNodeReference> &rows) {
  QByteArray data;
  QXmlStreamWriter xml(&data);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("plist"));
  xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
  xml.writeStartElement(QStringLiteral("array"));
  for (const VQScreenplayNodeReference &row : rows) {
    xml.writeStartElement(QStringLiteral("dict"));
    xml.writeTextElement(QStringLiteral("key"), QStringLiteral("uid"));
    xml.writeTextElement(QStringLiteral("string"), row.uid);
    xml.writeTextElement(QStringLiteral("key"), QStringLiteral("version"));
    xml.writeTextElement(QStringLiteral("string"), row.version);
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeEndDocument();
  return data;
}

std::optional<QList<VQScreenplayNodeReference>> VQScreenplayNodePasteboardRows(const QByteArray &data) {
  if (data.isEmpty() || data.size() > kMaxPayloadBytes) return std::nullopt;
  QXmlStreamReader xml(data);
  if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist")) return std::nullopt;
  if (!xml.readNextStartElement()) return std::nullopt;
  QList<VQScreenplayNodeReference> rows;
  if (xml.name() == QLatin1String("dict")) {
    // One row's dictionary alone.
    const auto row = readRow(xml);
    if (!row) return std::nullopt;
    rows << *row;
  } else if (xml.name() == QLatin1String("array")) {
    while (xml.readNextStartElement()) {
      // Checked before the row is read, so the 50000th row is still accepted and one more rejects
      // the payload.
      if (xml.name() != QLatin1String("dict") || rows.size() >= kMaxRows) return std::nullopt;
      const auto row = readRow(xml);
      if (!row) return std::nullopt;
      rows << *row;
    }
  } else {
    return std::nullopt;
  }
  if (xml.hasError() || rows.isEmpty()) return std::nullopt;
  return rows;
}
