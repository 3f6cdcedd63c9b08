#pragma once
// A capsule label showing the index of a story node (2.3) on a background
// whose colour tells the node's story level. A large pill is sized from its
// container, a small one from its text. Frames are worked out with the origin
// at the container's bottom left and converted once.

#include <QColor>
#include <QLabel>
#include <QSizeF>
#include <QString>

class VQTextPill : public QLabel {
  Q_OBJECT
public:
  explicit VQTextPill(QWidget *parent = nullptr);

  // Configures text, level and size flag, then colour, font and frame.
  void setIndex(const QString &index, const QString &level, const QString &name, bool large);
  // Paints a small pill of that index and level at the left of a list
  // cell, vertically centred; the width it took, with its margin.
  static int paintInCell(QPainter *painter, const QRect &cell, const QString &index, const QString &level);
  // Recomputes font and frame from the current container (not the colour).
  using QLabel::resize;
  void resize();

  const QString &level() const { return level_; }
  void setLevel(const QString &level) { level_ = level; }
  bool large() const { return large_; }
  const QColor &backgroundColor() const { return background_; }

  double _calcScale() const;
  QSizeF _setFont();
  int _levelIndex() const;
  void _setBGColor();
  void _setRect();

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QString level_;
  bool large_ = false;
  QColor background_;
};
