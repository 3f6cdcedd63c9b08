#pragma once
// The timecode read-out of the centre bar; the timeline tabs drive it.

#include <QLabel>

class VQTimecodeDisplay : public QLabel {
  Q_OBJECT
public:
  explicit VQTimecodeDisplay(QWidget *parent = nullptr) : QLabel(parent) {}
};
