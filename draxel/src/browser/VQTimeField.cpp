/*
 * Keeps a time and the text that shows it in step. Finished editing leads to commit(), which
 * parses the text and hands a good time to setValue(), the one place that emits valueChanged;
 * showValue() is the silent way in for the program.
 */
#include "browser/VQTimeField.h"

#include "theme/VQStringAdditions.h"

#include <QLocale>

#include <cmath>

namespace {
// Beyond a hundred days a time is a typing slip, not a trim point.
constexpr double kLongest = 1e7;
} // namespace

VQTimeField::VQTimeField(QWidget *parent) : QLineEdit(parent) {
  setText(format(0));
  connect(this, &QLineEdit::editingFinished, this, &VQTimeField::commit);
}

QString VQTimeField::format(double seconds) { return QString::number(seconds, 'f', 3) + QStringLiteral(" s"); }

std::optional<double> VQTimeField::parse(const QString &text, double frameRate) {
  QString typed = text.trimmed();
  if (typed.endsWith(QLatin1Char('s'))) typed = typed.chopped(1).trimmed();
  if (typed.isEmpty()) return std::nullopt;
  double seconds = 0;
  bool ok = false;
  if (typed.contains(QLatin1Char(':')) || typed.contains(QLatin1Char(';'))) {
    const QString decimal = VQAdditions::timeInSecondsWithTimecode(typed, frameRate);
    seconds = decimal.toDouble(&ok);
  } else {
    // The C locale goes first so that 2.5 reads the same everywhere; the user's own decimal sign
    // is the fallback.
    seconds = QLocale::c().toDouble(typed, &ok);
    if (!ok) seconds = QLocale().toDouble(typed, &ok);
  }
  if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > kLongest) return std::nullopt;
  return seconds;
}

void VQTimeField::setValue(double seconds) {
  const bool changed = seconds != value_;
  value_ = seconds;
  setText(format(value_));
  setModified(false);
  if (changed) emit valueChanged(value_);
}

void VQTimeField::showValue(double seconds) {
  value_ = seconds;
  // value_ is already the new time here, so text rejected later falls back to it.
  if (hasFocus() && isModified()) return;
  setText(format(value_));
  setModified(false);
}

void VQTimeField::commit() {
  // The text holds only milliseconds: without this test, leaving an untouched field at 1.23456
  // would read back "1.235 s" and change the value.
  if (!isModified()) return;
  const QString typed = text();
  const std::optional<double> seconds = parse(typed, frameRate_);
  if (!seconds) {
    setText(format(value_));
    setModified(false);
    emit rejected(tr("\"%1\" is not a time: type seconds (2.5) or a timecode (00:00:01:12)").arg(typed.trimmed()));
    return;
  }
  setValue(*seconds);
}
