#pragma once
// The outline's drag payload: per dragged row the unique id and version of
// its asset handle, as an XML property list. Qt carries one payload per
// format, so the rows' dictionaries sit in one array in drag order.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct VQScreenplayNodeReference {
  QString uid;
  QString version;
};

QByteArray VQScreenplayNodePasteboardData(const QList<VQScreenplayNodeReference> &rows);
// The rows of a payload; nullopt for anything malformed or larger than a drag of rows can be.
std::optional<QList<VQScreenplayNodeReference>> VQScreenplayNodePasteboardRows(const QByteArray &data);
