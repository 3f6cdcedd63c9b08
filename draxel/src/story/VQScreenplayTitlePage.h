#pragma once
// The title page of a Fountain text: the block of "Key: value" entries at its
// very top (continuation lines indented by a tab or three blanks), closed by
// the first blank line. The reader of the timeline library decides where the
// block ends; this reads its entries in order and writes them back.

#include <QList>
#include <QString>
#include <QStringList>

struct VQScreenplayTitlePageEntry {
  QString key;
  QStringList lines; // the value's lines, trimmed; a value on the key's line comes first
  QString value() const { return lines.join(QLatin1Char('\n')); }
  bool operator==(const VQScreenplayTitlePageEntry &) const = default;
};

struct VQScreenplayTitlePage {
  QList<VQScreenplayTitlePageEntry> entries;
  qsizetype blockEnd = 0;  // where the block's lines end (0 without a title page)
  qsizetype bodyStart = 0; // the first character after the block and its blank lines

  static VQScreenplayTitlePage read(const QString &text);
  // The entries as a block, each line ending with a line break; multi-line
  // values go under their key, indented by four blanks.
  static QString format(const QList<VQScreenplayTitlePageEntry> &entries);
  // text with its title page replaced by entries (removed when they are empty);
  // a new block is followed by one blank line.
  static QString replaced(const QString &text, const QList<VQScreenplayTitlePageEntry> &entries);

  bool isEmpty() const { return entries.isEmpty(); }
  // The first line of the Title entry without its emphasis marks; empty without one.
  QString titleName() const;
  const VQScreenplayTitlePageEntry *entry(const QString &key) const;
};
