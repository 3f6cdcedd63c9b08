/*
 * Keeps a text and a parallel list of attributes that must have the same length, one entry for
 * each QChar. Text changes go through replace, which edits both together; remove, replaceMatches
 * and keepGroup are built on it. The range setters change attributes only and check no bounds, so
 * their ranges must lie inside the text.
 */
#include "screenplay_editor/VQScreenplayAttributedText.h"

#include <QStringList>

#include <algorithm>

VQScreenplayAttributedText::VQScreenplayAttributedText(const QString &text)
    : text_(text), attributes_(size_t(text.size())) {}

const QStringList &VQScreenplayAttributedText::typeNames() {
  static const QStringList names{QStringLiteral("action"),     QStringLiteral("scene"),
                                 QStringLiteral("character"),  QStringLiteral("dialogue"),
                                 QStringLiteral("parenthetical"), QStringLiteral("transition"),
                                 QStringLiteral("sequence"),   QStringLiteral("description")};
  return names;
}

// A name that is not in the table counts as action, index 0.
std::uint8_t VQScreenplayAttributedText::typeIndex(const QString &type) {
  const qsizetype index = typeNames().indexOf(type);
  return std::uint8_t(index < 0 ? 0 : index);
}

// Overwrites the whole record, clearing traits and placement, so it has to come before addTraits
// and setPlacement on the same range.
void VQScreenplayAttributedText::setType(qsizetype start, qsizetype length, std::uint8_t type) {
  for (qsizetype i = start; i < start + length; ++i) attributes_[size_t(i)] = {type, 0, 0};
}

void VQScreenplayAttributedText::setPlacement(qsizetype start, qsizetype length, std::uint8_t placement) {
  for (qsizetype i = start; i < start + length; ++i) attributes_[size_t(i)].placement = placement;
}

// Traits add up: Bold (1) and then Italic (2) give 3.
void VQScreenplayAttributedText::addTraits(qsizetype start, qsizetype length, std::uint8_t traits) {
  for (qsizetype i = start; i < start + length; ++i) attributes_[size_t(i)].traits |= traits;
}

void VQScreenplayAttributedText::replace(qsizetype start, qsizetype length, const QString &text) {
  // Read before the text changes. At the end of the text there is no character to replace, so the
  // one before it lends its attributes; an empty text gives the defaults.
  const VQScreenplayCharAttributes fill = start < size() ? at(start) : (start > 0 ? at(start - 1) : VQScreenplayCharAttributes{});
  text_.replace(start, length, text);
  const auto first = attributes_.begin() + start;
  // The range must lie within the text, as erase does not shorten it.
  attributes_.erase(first, first + length);
  attributes_.insert(attributes_.begin() + start, size_t(text.size()), fill);
}

VQScreenplayAttributedText VQScreenplayAttributedText::mid(qsizetype start, qsizetype length) const {
  // A negative length means up to the end, and a longer one is cut: from 10 characters, mid(7, 5)
  // gives 3. The start must not lie past the end.
  if (length < 0 || start + length > size()) length = size() - start;
  VQScreenplayAttributedText part;
  part.text_ = text_.mid(start, length);
  part.attributes_.assign(attributes_.begin() + start, attributes_.begin() + start + length);
  return part;
}

std::vector<QRegularExpressionMatch> VQScreenplayAttributedText::matches(const QRegularExpression &pattern) const {
  std::vector<QRegularExpressionMatch> found;
  for (QRegularExpressionMatchIterator it = pattern.globalMatch(text_); it.hasNext();) found.push_back(it.next());
  return found;
}

void VQScreenplayAttributedText::replaceMatches(const QRegularExpression &pattern,
                                                const std::function<QString(const QRegularExpressionMatch &)> &make) {
  // The matches are all found before the first change, so text that make returns is not searched
  // again.
  const std::vector<QRegularExpressionMatch> found = matches(pattern);
  std::for_each(found.rbegin(), found.rend(), [&](const QRegularExpressionMatch &match) {
    replace(match.capturedStart(), match.capturedLength(), make(match));
  });
}

void VQScreenplayAttributedText::keepGroup(const QRegularExpression &pattern, int group) {
  const std::vector<QRegularExpressionMatch> found = matches(pattern);
  std::for_each(found.rbegin(), found.rend(), [&](const QRegularExpressionMatch &match) {
    // The part behind the group goes first, so the offsets before it still hold. For "**bold**"
    // with group "bold" this removes 2 characters at 6, then 2 at 0. The group must have taken
    // part in each match, since otherwise its offsets are -1.
    remove(match.capturedEnd(group), match.capturedEnd() - match.capturedEnd(group));
    remove(match.capturedStart(), match.capturedStart(group) - match.capturedStart());
  });
}
