#pragma once
// One section of a labelled bar: a filled rectangle with a centred text and,
// when asked for, a level pill beside the text; pill and text are centred
// together.

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "theme/VQTextPill.h"

class VQStoryGroupLabel : public QWidget {
  Q_OBJECT
public:
  explicit VQStoryGroupLabel(QWidget *parent = nullptr);

  QColor backgroundColor;

  QLabel *textBox() const { return textBox_; }
  void setTextBox(QLabel *box);
  VQTextPill *textPill() const { return textPill_; }
  void setTextPill(VQTextPill *pill);

  QString stringValue() const;
  void setStringValue(const QString &text);
  void updateIconWithIndex(const QString &index, const QString &level, const QString &name);
  void setHidesIcon(bool hides);
  // Centres text and pill, y up (see the class comment).
  void repositionText();

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void ensurePill();
  QPointer<QLabel> textBox_;
  QPointer<VQTextPill> textPill_;
};
