#pragma once
// Arithmetic typed into numeric fields: decimal numbers (with exponent),
// + - * /, parentheses and unary signs, evaluated in doubles. Nothing else is
// accepted, so typed text can never reach anything but this evaluator.

#include <QString>

#include <optional>

namespace VQExpression {

// The value of the text, or nothing when it is not such an expression or its
// value is not finite.
std::optional<double> evaluate(const QString &text);

// The evaluated text with every degree sign removed, written as the shortest
// text that reads back as the same double ("12", "0.5"); the text unchanged
// when it does not evaluate.
QString eval(const QString &text);

} // namespace VQExpression
