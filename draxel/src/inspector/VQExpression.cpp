/*
 * Evaluates typed arithmetic in one pass, without building a tree. evaluate strips degree signs,
 * rejects other non-ASCII text and runs a Parser, whose methods call each other from the loosest
 * binding to the tightest and share the position pos_ and the nesting count depth_. An empty
 * optional means failure and is handed up through every level; eval turns it back into the
 * original text.
 */
#include "inspector/VQExpression.h"

#include "inspector/VQNumberText.h"

#include <cmath>

namespace {

// Recursive descent over the Latin-1 text: expr = term {(+|-) term},
// term = unary {(*|/) unary}, unary = (+|-) unary | primary,
// primary = number | "(" expr ")".
class Parser {
public:
  explicit Parser(const QByteArray &text) : text_(text) {}

  std::optional<double> parseAll() {
    auto value = expression();
    skipBlanks();
    // Leftover text fails the whole parse, so "2 3" gives nothing rather than 2.
    if (!value || pos_ != text_.size())
      return std::nullopt;
    return value;
  }

private:
  static constexpr int maxDepth = 200; // keeps hostile nesting off the stack

  std::optional<double> expression() {
    auto left = term();
    while (left) {
      skipBlanks();
      const char op = peek();
      if (op != '+' && op != '-')
        break;
      ++pos_;
      auto right = term();
      if (!right)
        return std::nullopt;
      // Folding into left makes equal operators group from the left: "8-3-2" is 5 and then 3.
      left = op == '+' ? *left + *right : *left - *right;
    }
    return left;
  }

  std::optional<double> term() {
    auto left = unary();
    while (left) {
      skipBlanks();
      const char op = peek();
      if (op != '*' && op != '/')
        break;
      ++pos_;
      auto right = unary();
      if (!right)
        return std::nullopt;
      left = op == '*' ? *left * *right : *left / *right;
    }
    return left;
  }

  std::optional<double> unary() {
    skipBlanks();
    const char op = peek();
    if (op != '+' && op != '-')
      return primary();
    // Signs and parentheses share this count, as both recurse; 200 open levels pass and the next
    // one fails.
    if (++depth_ > maxDepth)
      return std::nullopt;
    ++pos_;
    auto value = unary();
    --depth_;
    if (!value)
      return std::nullopt;
    return op == '-' ? -*value : *value;
  }

  std::optional<double> primary() {
    skipBlanks();
    if (peek() == '(') {
      if (++depth_ > maxDepth)
        return std::nullopt;
      ++pos_;
      auto value = expression();
      --depth_;
      skipBlanks();
      if (!value || peek() != ')')
        return std::nullopt;
      ++pos_;
      return value;
    }
    return number();
  }

  // digits [. digits] [e [+|-] digits], or . digits; at least one digit.
  std::optional<double> number() {
    const int start = pos_;
    int digits = 0;
    while (isDigit(peek()))
      ++pos_, ++digits;
    if (peek() == '.') {
      ++pos_;
      while (isDigit(peek()))
        ++pos_, ++digits;
    }
    if (digits == 0) {
      pos_ = start;
      return std::nullopt;
    }
    if (peek() == 'e' || peek() == 'E') {
      int at = pos_ + 1;
      if (at < text_.size() && (text_[at] == '+' || text_[at] == '-'))
        ++at;
      // An exponent mark without digits fails the number: "2e3" is read whole, "2e" and "2e+" are
      // rejected.
      if (at >= text_.size() || !isDigit(text_[at]))
        return std::nullopt;
      pos_ = at;
      while (isDigit(peek()))
        ++pos_;
    }
    return VQNumberText::parseDouble(text_.mid(start, pos_ - start));
  }

  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  // The '\0' at the end matches no operator, digit or blank, so callers need no bounds check of
  // their own.
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  void skipBlanks() {
    while (peek() == ' ' || peek() == '\t')
      ++pos_;
  }

  QByteArray text_;
  int pos_ = 0;
  int depth_ = 0;
};

} // namespace

namespace VQExpression {

std::optional<double> evaluate(const QString &text) {
  QString plain = text;
  plain.remove(QChar(0x00B0));
  for (const QChar c : plain)
    if (c.unicode() > 0x7f)
      return std::nullopt;
  auto value = Parser(plain.toLatin1()).parseAll();
  // Division by zero is not caught while parsing; "1/0" yields infinity and is turned away here.
  if (!value || !std::isfinite(*value))
    return std::nullopt;
  return value;
}

QString eval(const QString &text) {
  const auto value = evaluate(text);
  return value ? VQNumberText::shortest(*value) : text;
}

} // namespace VQExpression
