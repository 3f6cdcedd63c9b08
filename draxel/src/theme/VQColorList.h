#pragma once
// A named, ordered list of colours, stored as JSON:
//   {"name": "...", "colors": [{"key": "...", "color": [r, g, b, a]}, ...]}

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

class VQColorList {
public:
  explicit VQColorList(const QString &name = QString()) : name_(name) {}

  // The list named name read from the file; empty when the file is missing,
  // unreadable or of another form.
  static VQColorList fromFile(const QString &name, const QString &path);

  const QString &name() const { return name_; }
  const QStringList &allKeys() const { return keys_; }
  QColor colorWithKey(const QString &key) const { return colors_.value(key); }
  // A new key goes last; a known key keeps its place.
  void setColorForKey(const QString &key, const QColor &color);

  // Writes the whole list or nothing (a temporary file renamed into place).
  bool writeToFile(const QString &path) const;

private:
  QString name_;
  QStringList keys_;
  QHash<QString, QColor> colors_;
};
