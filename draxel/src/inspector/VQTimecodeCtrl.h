#pragma once
// One to four times of a clip ("In", "Out", "Duration"), each in a field in
// the user's display unit: timecode, frames or seconds. Edits go to the
// delegate as clip changes, in seconds.

#include "inspector/VQParamCtrl.h"

#include <array>

class QLabel;
class QLineEdit;

class VQTimecodeCtrl : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQTimecodeCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("timecode"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);

  QSize getSize() const override { return {440, 46}; }
  void configureWithInfo(const QVariantMap &info) override;
  void updateValue(const QVariantMap &info) override;
  bool valueEqual(const QVariantMap &info) const override;
  void setUIValue(const QVariantMap &info);
  void textChanged(QLineEdit *field) override;

  // A time as shown in a unit, and a field's text as seconds ("" when unusable).
  static QString textForTime(double seconds, const QString &unit, double timescale);
  static QString secondsForText(const QString &text, const QString &unit, double timescale);

  QLineEdit *field(int index) const { return fields_[index]; }
  QLabel *caption(int index) const { return captions_[index]; }

private:
  std::array<QLineEdit *, 4> fields_{};
  std::array<QLabel *, 4> captions_{};
};
