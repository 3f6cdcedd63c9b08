#pragma once
// A field for a time, typed as seconds with decimals ("2.5") or as a
// timecode at the field's frame rate ("00:00:01:12"). The text is read on
// Return, Tab or focus loss, never while it is typed, and the program never
// rewrites a field the user is editing. Text that is no time puts the last
// value back and says why.

#include <QLineEdit>

#include <optional>

class VQTimeField : public QLineEdit {
  Q_OBJECT
public:
  explicit VQTimeField(QWidget *parent = nullptr);

  double value() const { return value_; }
  // Sets and shows the time; valueChanged when it differs.
  void setValue(double seconds);
  // Shows the time and tells no one; a field being edited keeps its text.
  void showValue(double seconds);
  void setFrameRate(double rate) { frameRate_ = rate; }
  double frameRate() const { return frameRate_; }
  // What the text reads as: seconds not below 0, or none.
  static std::optional<double> parse(const QString &text, double frameRate);
  static QString format(double seconds);

signals:
  void valueChanged(double seconds);
  // Text that was no time, with the message to show.
  void rejected(const QString &message);

private:
  void commit();

  double value_ = 0;
  double frameRate_ = 30000.0 / 1001.0;
};
