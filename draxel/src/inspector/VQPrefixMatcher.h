#pragma once
// Which names begin with a typed text, ignoring case and diacritics
// ("Éte" matches "etude"). The names are folded once; each query folds only
// the typed text, so completing over thousands of names stays cheap.

#include <QString>
#include <QStringList>

#include <vector>

class VQPrefixMatcher {
public:
  // Decomposed, combining marks dropped, case-folded.
  static QString fold(const QString &text);

  void setNames(const QStringList &names);
  const QStringList &names() const { return names_; }
  // The names beginning with the text, in their order.
  QStringList matches(const QString &text) const;
  static bool beginsWith(const QString &name, const QString &text) { return fold(name).startsWith(fold(text)); }

private:
  QStringList names_;
  std::vector<QString> folded_;
  // The last query and the names it matched: a longer prefix of it only
  // needs to look at those.
  mutable QString lastPrefix_;
  mutable std::vector<qsizetype> lastMatches_;
  mutable bool haveLast_ = false;
};
