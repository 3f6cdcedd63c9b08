/*
 * Shows a small pop-up for setting a level in decibels. The slider's integer value is the sole
 * store of the level; level() and the readout are both derived from it. A change by the user
 * updates the readout and emits levelChanged, flagged while the handle is held, and dragFinished
 * follows on release, whereas setLevel stays silent.
 */
#include "clip_view/VQVolumeControl.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// The slider counts tenths of a decibel.
constexpr int kSteps = 10;
constexpr int kEdgeGap = 2;
} // namespace

VQVolumeControl::VQVolumeControl(QWidget *parent) : QFrame(parent, Qt::Popup) {
  setFrameShape(QFrame::StyledPanel);
  setFocusPolicy(Qt::NoFocus);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(8, 6, 8, 6);
  column->setSpacing(4);
  auto *title = new QLabel(QStringLiteral("Volume"), this);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setRange(int(kMinimum) * kSteps, int(kMaximum) * kSteps);
  // Half a decibel for a single step, three for a page, and a tick every six.
  slider_->setSingleStep(kSteps / 2);
  slider_->setPageStep(3 * kSteps);
  slider_->setTickPosition(QSlider::TicksBelow);
  slider_->setTickInterval(6 * kSteps);
  slider_->setMinimumWidth(160);
  slider_->setToolTip(QStringLiteral("Adjust loudness"));
  readout_ = new QLabel(this);
  readout_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Reserves room so the slider keeps its length while the digits change.
  readout_->setMinimumWidth(readout_->fontMetrics().horizontalAdvance(QStringLiteral("-24.0 dB")) + 4);
  auto *row = new QHBoxLayout;
  row->setSpacing(6);
  row->addWidget(slider_, 1);
  row->addWidget(readout_);
  column->addWidget(title);
  column->addLayout(row);
  connect(slider_, &QSlider::valueChanged, this, [this] {
    showLevel();
    emit levelChanged(level(), slider_->isSliderDown());
  });
  connect(slider_, &QSlider::sliderReleased, this, [this] { emit dragFinished(); });
  showLevel();
}

void VQVolumeControl::setLevel(double decibels) {
  if (!std::isfinite(decibels))
    decibels = 0;
  // Blocking the slider also silences the readout's update, hence the showLevel call below.
  const QSignalBlocker quiet(slider_);
  slider_->setValue(int(std::lround(std::clamp(decibels, kMinimum, kMaximum) * kSteps)));
  showLevel();
}

double VQVolumeControl::level() const { return double(slider_->value()) / kSteps; }

QString VQVolumeControl::levelText(double decibels) {
  // Values that would round to zero are written as 0.0, so -0.04 gives "0.0 dB" and not "-0.0 dB";
  // 3 gives "+3.0 dB".
  const QString number = QLocale::c().toString(std::abs(decibels) < 0.05 ? 0.0 : decibels, 'f', 1);
  return (decibels >= 0.05 ? QStringLiteral("+") : QString()) + number + QStringLiteral(" dB");
}

void VQVolumeControl::showLevel() { readout_->setText(levelText(level())); }

void VQVolumeControl::showRelativeTo(QWidget *sender) {
  adjustSize();
  const QSize size = sizeHint().expandedTo(minimumSizeHint());
  QPoint at(0, 0);
  QRect area;
  if (sender) {
    const QRect bounds = sender->rect();
    // QRect::right() is one less than left plus width, hence the + 1.
    at = sender->mapToGlobal(QPoint(bounds.right() + 1 + kEdgeGap, bounds.center().y() - size.height() / 2));
    if (QScreen *screen = sender->screen())
      area = screen->availableGeometry();
  }
  if (area.isValid()) {
    // No room on the right: the left edge of the sender instead.
    if (at.x() + size.width() > area.right() && sender)
      at.setX(sender->mapToGlobal(QPoint(0, 0)).x() - kEdgeGap - size.width());
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // forbids; a pop-up wider than the screen then starts at its left edge.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
  }
  setGeometry(QRect(at, size));
  show();
  raise();
}
