#pragma once
// The inspector's numeric field: shows a number, takes typed numbers and
// arithmetic, and changes the number when dragged sideways along its strip;
// a stepper shows while the pointer is over it. It builds no events: it calls
// its owner's handler with itself and whether a drag is under way.

#include "kit/VQHoverTracker.h"

#include <QColor>
#include <QLineEdit>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class VQDoubleStepper;
class VQTextSlider;

// The text field of a text slider: tells the slider when it gains and loses
// the keyboard focus, and commits once when editing ends.
class VQTextSliderField : public QLineEdit {
  Q_OBJECT
public:
  explicit VQTextSliderField(QWidget *parent = nullptr);

protected:
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
};

// Shown-number formats (the owners name their units by these numbers).
enum VQTextSliderFormat : unsigned {
  VQFormatPlain = 0,
  VQFormatPercent = 1,
  VQFormatDegrees = 2,
  VQFormatWhole = 3,
  VQFormatOneDecimal = 4,
  VQFormatTwoDecimals = 5,
};

class VQTextSlider : public QWidget {
  Q_OBJECT
public:
  using Handler = std::function<void(VQTextSlider *slider, bool dragging)>;
  using ScreenWidthProvider = std::function<double()>;

  explicit VQTextSlider(QWidget *parent = nullptr);

  // The width that one drag across the screen stands for; the primary
  // screen's width unless replaced (tests give a fixed width).
  static void setScreenWidthProvider(ScreenWidthProvider provider);
  static double screenWidth();

  // A caption under the number; empty removes it.
  void setCaption(const QString &caption);
  void setFormat(unsigned kind);
  unsigned numberFormat() const { return numberFormat_; }
  void setSliderScale(double scale) { sliderScale_ = scale; }
  double sliderScale() const { return sliderScale_; }
  void setValue(double value);
  double doubleValue() const;
  QString stringValue() const;
  void setStringValue(const QString &text);

  void setTextFocus(bool focused);
  void setSliderFocus(bool focused);
  void setBorderType(unsigned type);
  unsigned borderType() const { return borderType_; }
  bool isSliderEnabled() const { return enabled_; }
  void setSliderEnabled(bool enabled);
  void setBgColor(const QColor &color) { bgColor_ = color; }
  int itemIndex() const { return itemIndex_; }
  void setItemIndex(int index) { itemIndex_ = index; }
  void setValueChangedHandler(Handler handler) { valueChangedHandler_ = std::move(handler); }
  QString formatStr() const { return formatStr_; }

  // Replaces the field's text by the value of the arithmetic it holds.
  static void processExpressions(QLineEdit *field);

  VQDoubleStepper *stepper() const { return stepper_; }
  VQTextSliderField *textField() const { return textField_; }
  QLabel *label() const { return label_; }
  QRect focusRect() const { return focusRect_; }
  QRect sliderRect() const { return sliderRect_; }

  // The gesture as the pointer makes it, in view coordinates.
  void mouseDownAt(const QPointF &position);
  void mouseDraggedTo(const QPointF &position);
  void mouseUpAt();
  void mouseEntered();
  void mouseExited();

  // Commits the typed text once: an entry that is not a finite number is
  // refused (the field shows the value again, red, with a beep).
  void textChanged();
  void stepperChanged(double value);
  bool entryRejected() const { return entryRejected_; }

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  struct Formatter {
    int maxFraction = 3;
    QString suffix;
    QString text(double value) const;
    double parse(const QString &text) const;
  };
  void showValue(double value);
  std::optional<double> typedValue(const QString &text) const;
  void rejectEntry();
  void layoutParts();
  void callHandler(bool dragging);

  bool enabled_ = true;
  int itemIndex_ = 0;
  QColor bgColor_;
  Handler valueChangedHandler_;
  VQDoubleStepper *stepper_ = nullptr;
  VQTextSliderField *textField_ = nullptr;
  QLabel *label_ = nullptr;
  std::optional<Formatter> attachedFormatter_;
  Formatter numberFormatter_;
  unsigned borderType_ = 0;
  double sliderScale_ = 1.0;
  VQHoverTracker hover_;
  int hoverArea_ = 0;
  QString formatStr_;
  QString suffix_;
  unsigned numberFormat_ = 1;
  QString shownText_; // the text of the last value shown
  std::optional<double> shownValue_;
  bool entryRejected_ = false;
  QPointF dragStartPoint_;
  bool pressed_ = false;
  QRect focusRect_;
  QRect sliderRect_;
};

// Loads a text slider and forwards to it; the owner keeps this.
class VQTextSliderCtrl : public QObject {
  Q_OBJECT
public:
  explicit VQTextSliderCtrl(QWidget *parent = nullptr);
  static VQTextSliderCtrl *create(QWidget *parent = nullptr) { return new VQTextSliderCtrl(parent); }
  static VQTextSliderCtrl *createWithIndex(int index, VQTextSlider::Handler handler, QWidget *parent = nullptr);

  VQTextSlider *view() const { return view_; }
  void setEnabled(bool enabled);
  void setFormat(unsigned kind) { view_->setFormat(kind); }
  void setSliderScale(double scale) { view_->setSliderScale(scale); }
  void setValue(double value) { view_->setValue(value); }
  double doubleValue() const { return view_->doubleValue(); }
  void setFocus(bool focus) { view_->setSliderFocus(focus); }
  VQDoubleStepper *stepper() const { return view_->stepper(); }
  VQTextSliderField *textField() const { return view_->textField(); }
  QLabel *label() const { return view_->label(); }

private:
  VQTextSlider *view_;
  std::optional<bool> enabled_;
};
