/*
 * Folds names and typed text to a common form and finds the names whose folded form begins with
 * the folded text. setNames fills folded_ in step with names_, so one index serves both lists.
 * matches stores its own result as the starting set for the next query, so even this const call
 * writes members.
 */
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
  // The same list handed again (shared data) needs no comparison.
  if (names.constData() == names_.constData() && names.size() == names_.size())
    return;
  if (names == names_) {
    // Adopting the equal list's data lets the pointer test above succeed next time.
    names_ = names;
    return;
  }
  names_ = names;
  // lastMatches_ holds indexes into the former list, so it must not serve the new one.
  haveLast_ = false;
  folded_.clear();
  folded_.reserve(size_t(names.size()));
  for (const QString &name : names)
    folded_.push_back(fold(name));
}

QStringList VQPrefixMatcher::matches(const QString &text) const {
  const QString prefix = fold(text);
  std::vector<qsizetype> matched;
  // Going from "et" to "etu" rechecks only the matches of "et"; deleting a letter scans the full
  // list again.
  if (haveLast_ && prefix.startsWith(lastPrefix_)) {
    for (qsizetype i : lastMatches_)
      if (folded_[size_t(i)].startsWith(prefix))
        matched.push_back(i);
  } else {
    for (size_t i = 0; i < folded_.size(); ++i)
      if (folded_[i].startsWith(prefix))
        matched.push_back(qsizetype(i));
  }
  QStringList found;
  found.reserve(qsizetype(matched.size()));
  for (qsizetype i : matched)
    found.append(names_[i]);
  lastPrefix_ = prefix;
  lastMatches_ = std::move(matched);
  haveLast_ = true;
  return found;
}
