#include "inspector/VQPrefixMatcher.h"

QString VQPrefixMatcher::fold(const QString &text) {
  // Plain ASCII needs no decomposition.
  bool ascii = true;
  for (const QChar c : text)
    if (c.unicode() >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii)
    return text.toLower();
  const QString decomposed = text.normalized(QString::NormalizationForm_D);
  QString kept;
  kept.reserve(decomposed.size());
  for (const QChar c : decomposed)
    if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_SpacingCombining &&
        c.category() != QChar::Mark_Enclosing)
      kept.append(c);
  return kept.toCaseFolded();
}

void VQPrefixMatcher::setNames(const QStringList &names) {
  if (names == names_)
    return;
  names_ = names;
  folded_.clear();
  folded_.reserve(size_t(names.size()));
  for (const QString &name : names)
    folded_.push_back(fold(name));
}

QStringList VQPrefixMatcher::matches(const QString &text) const {
  const QString prefix = fold(text);
  QStringList found;
  for (size_t i = 0; i < folded_.size(); ++i)
    if (folded_[i].startsWith(prefix))
      found.append(names_[qsizetype(i)]);
  return found;
}
