#pragma once
// Text fields of the dark theme. VQTextField commits its value when an edit
// ends, grows with the text being typed, can show a background image, calls a
// handler on a double click and draws its own tip over a truncated value. The
// two cells hold the drawing steps for a label-image field and a vertically
// centred title.

#include "theme/VQImage.h"

#include <QLineEdit>
#include <QPointer>

#include <functional>

class VQTextField : public QLineEdit {
  Q_OBJECT
public:
  explicit VQTextField(QWidget *parent = nullptr);
  virtual void awakeFromNib();

  bool isEditing() const { return isEditing_; }
  // The committed value (the text as it stood when the last edit ended).
  const QString &stringValue() const { return value_; }
  void setStringValue(const QString &value);

  const std::function<void()> &doubleClickHandler() const { return doubleClickHandler_; }
  void setDoubleClickHandler(std::function<void()> handler) { doubleClickHandler_ = std::move(handler); }
  // Not owned: the caller keeps the image for as long as it is shown.
  const VQImage *bgImage() const { return bgImage_; }
  void setBgImage(const VQImage *image);

  // Size of the text being typed while editing, else of the stored value.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // The tip over a truncated value.
  void drawWithExpansionFrame(QPainter &painter, const QRectF &frame) const;
  bool isTruncated() const;
  QWidget *expansionTip() const { return tip_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  QSize cellSize(const QString &text) const;
  void textDidBeginEditing();
  void textDidEndEditing();

  bool isEditing_ = false;
  QString value_;
  std::function<void()> doubleClickHandler_;
  const VQImage *bgImage_ = nullptr;
  QPointer<QWidget> tip_;
};

// A field drawn on the clip label image with its text centred vertically.
class VQTextFieldCell {
public:
  // The frame inset vertically so one line of the font sits in its middle; a
  // frame lower than a line grows above and below.
  static QRectF adjustedFrameToVerticallyCenterText(const QRectF &frame, const QFont &font);
  static void drawWithFrame(QPainter &painter, const QRectF &frame, const QString &text, const QFont &font,
                            const QColor &color);
};

// A title centred vertically and drawn without subpixel smoothing.
class VQCenteredTextFieldCell {
public:
  // titleRect is the plain cell's title rectangle for the bounds.
  static QRectF titleRectForBounds(const QRectF &bounds, const QRectF &titleRect, const QString &text,
                                   const QFont &font);
  static void drawInterior(QPainter &painter, const QRectF &frame, const QString &text, QFont font,
                           const QColor &color, bool highlightedDark);
};

class VQDarkTextField : public QLineEdit {
  Q_OBJECT
public:
  using QLineEdit::QLineEdit;
  void awakeFromNib();
  bool allowsVibrancy() const { return false; }
};
