#pragma once
// A label in the theme's normal text colour.

#include <QLabel>

class VQLabel : public QLabel {
  Q_OBJECT
public:
  explicit VQLabel(QWidget *parent = nullptr);
  explicit VQLabel(const QString &text, QWidget *parent = nullptr);
};
