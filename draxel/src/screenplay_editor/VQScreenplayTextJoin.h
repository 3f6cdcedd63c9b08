#pragma once
// How node texts are joined into one screenplay: a blank line between two
// texts unless the first already ends with one (a single line break counts
// half). The editor's text and the exported file both follow it.

#include <QString>

class VQScreenplayTextJoin {
public:
  // Where text starts once appended; empty texts take no room.
  int append(const QString &text) {
    if (text.isEmpty()) return length_;
    if (length_ > 0 && !endsWithBlankLine_) length_ += endsWithBreak_ ? 1 : 2;
    const int position = length_;
    length_ += int(text.size());
    endsWithBlankLine_ = text.endsWith(QLatin1String("\n\n")) || (text == QLatin1String("\n") && endsWithBreak_);
    endsWithBreak_ = text.endsWith(QLatin1Char('\n'));
    return position;
  }
  int length() const { return length_; }

private:
  int length_ = 0;
  bool endsWithBreak_ = false, endsWithBlankLine_ = false;
};

// The texts joined by the rule above.
template <typename Texts> QString VQScreenplayJoinTexts(const Texts &texts) {
  VQScreenplayTextJoin join;
  QString joined;
  for (const QString &text : texts) {
    if (text.isEmpty()) continue;
    joined.resize(join.append(text), QLatin1Char('\n'));
    joined += text;
  }
  return joined;
}
