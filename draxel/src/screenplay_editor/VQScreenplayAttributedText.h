#pragma once
// Screenplay text with one small attribute record per character: the
// element type its line was styled as, the emphasis traits and where the
// paragraph is placed. The printer
// edits it with regular expressions; replaced text takes the attributes of
// the first character it replaces, as rich text does.

#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

struct VQScreenplayCharAttributes {
  enum Trait : std::uint8_t { Bold = 1, Italic = 2, Underline = 4 };
  // Where a printed paragraph stands: in the page's flow, centred between the
  // margins, or in the left or right column of dual dialogue.
  enum Placement : std::uint8_t { Flow = 0, Centered, DualLeft, DualRight };
  std::uint8_t type = 0; // index into VQScreenplayAttributedText::typeNames()
  std::uint8_t traits = 0;
  std::uint8_t placement = Flow;
  bool operator==(const VQScreenplayCharAttributes &) const = default;
};

class VQScreenplayAttributedText {
public:
  VQScreenplayAttributedText() = default;
  explicit VQScreenplayAttributedText(const QString &text);

  // The element types with their own print style; index 0 is action.
  static const QStringList &typeNames();
  static std::uint8_t typeIndex(const QString &type);

  const QString &string() const { return text_; }
  qsizetype size() const { return text_.size(); }
  bool isEmpty() const { return text_.isEmpty(); }
  const VQScreenplayCharAttributes &at(qsizetype index) const { return attributes_[size_t(index)]; }

  void setType(qsizetype start, qsizetype length, std::uint8_t type);
  void addTraits(qsizetype start, qsizetype length, std::uint8_t traits);
  void setPlacement(qsizetype start, qsizetype length, std::uint8_t placement);
  void replace(qsizetype start, qsizetype length, const QString &text);
  void remove(qsizetype start, qsizetype length) { replace(start, length, QString()); }
  VQScreenplayAttributedText mid(qsizetype start, qsizetype length = -1) const;

  // Every match of pattern in the current text, earliest first.
  std::vector<QRegularExpressionMatch> matches(const QRegularExpression &pattern) const;
  // Replaces every match (last first, so earlier offsets hold) by what make returns.
  void replaceMatches(const QRegularExpression &pattern, const std::function<QString(const QRegularExpressionMatch &)> &make);
  // Keeps only the captured group of every match, dropping the rest with its attributes.
  void keepGroup(const QRegularExpression &pattern, int group);

private:
  QString text_;
  std::vector<VQScreenplayCharAttributes> attributes_;
};
