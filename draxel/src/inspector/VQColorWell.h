#pragma once
// A colour swatch button; a click opens the colour dialog (with opacity),
// which reports every change while it is open.

#include <QColor>
#include <QPointer>
#include <QPushButton>

class QColorDialog;

class VQColorWell : public QPushButton {
  Q_OBJECT
public:
  explicit VQColorWell(QWidget *parent = nullptr);
  ~VQColorWell() override;

  QColor color() const { return color_; }
  void setColor(const QColor &color);
  // The dialog, made on first use; not modal.
  QColorDialog *colorPanel();
  void activate();
  // A colour picked in the dialog: shown and reported unless unchanged.
  void takeColor(const QColor &color);

signals:
  // The user picked a colour (continuously while the dialog is open).
  void colorChanged(const QColor &color);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QColor color_ = Qt::white;
  QPointer<QColorDialog> panel_;
};
