/*
 * Lets the user set one volume level, kept under a settings key and passed to a callback. Slider
 * moves and button clicks both end in apply(), which stores the level before handing it on.
 * showVolume() moves the slider with its signals blocked, so it applies nothing.
 */
#include "viewer/VQVolumePopover.h"

#include "kit/VQDefaults.h"

#include <QHBoxLayout>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <utility>
#include <cmath>

namespace {
const QString kViewerVolumeKey = QStringLiteral("viewerVolume");
constexpr int kSliderSteps = 100;

// Rounds because 0.29 * 100 lands just under 29 in binary, and a plain cast would give 28.
int sliderValueForVolume(double volume) { return int(std::lround(std::clamp(volume, 0.0, 1.0) * kSliderSteps)); }
} // namespace

VQVolumePopover::VQVolumePopover(std::function<void(double)> setVolume, QWidget *parent)
    : QFrame(parent, Qt::Popup), setVolume_(std::move(setVolume)) {
  setObjectName(QStringLiteral("VQVolumePopover"));
  // The press that closes it on the audio button does not open it again.
  setAttribute(Qt::WA_NoMouseReplay);
  setFrameShape(QFrame::StyledPanel);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(8, 6, 8, 6);
  silent_ = new QToolButton(this);
  // The style's own speaker images: the fonts at hand may have no such glyphs.
  silent_->setIcon(style()->standardIcon(QStyle::SP_MediaVolumeMuted));
  silent_->setToolTip(tr("Silent"));
  full_ = new QToolButton(this);
  full_->setIcon(style()->standardIcon(QStyle::SP_MediaVolume));
  full_->setToolTip(tr("Full Volume"));
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setRange(0, kSliderSteps);
  slider_->setFixedWidth(140);
  slider_->setToolTip(tr("Volume"));
  row->addWidget(silent_);
  row->addWidget(slider_);
  row->addWidget(full_);
  // Set before the connect below, so building the popover neither writes the setting nor calls
  // setVolume_.
  slider_->setValue(sliderValueForVolume(storedVolume()));
  connect(slider_, &QSlider::valueChanged, this, [this](int value) { apply(double(value) / kSliderSteps); });
  for (const auto &[button, level] : {std::pair{silent_, 0.0}, std::pair{full_, 1.0}})
    connect(button, &QToolButton::clicked, this, [this, level = level] {
      // Moves the slider silently; otherwise valueChanged would apply the level a second time.
      showVolume(level);
      apply(level);
    });
}

double VQVolumePopover::storedVolume() {
  const VQDefaults &defaults = VQDefaults::standard();
  if (!defaults.hasStoredValue(kViewerVolumeKey))
    return 1.0;
  const double stored = defaults.doubleForKey(kViewerVolumeKey);
  // std::clamp lets NaN through, so a stored value that is not finite counts as full volume.
  return std::isfinite(stored) ? std::clamp(stored, 0.0, 1.0) : 1.0;
}

void VQVolumePopover::apply(double volume) {
  VQDefaults::standard().setDouble(kViewerVolumeKey, volume);
  if (setVolume_)
    setVolume_(volume);
}

void VQVolumePopover::showVolume(double volume) {
  const QSignalBlocker quiet(slider_);
  slider_->setValue(sliderValueForVolume(volume));
}

void VQVolumePopover::showBeside(QWidget *button) {
  adjustSize();
  const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
  // QRect::right() is left + width - 1, hence the + 1. On a screen 0 to 1919, a popover 200 wide
  // beside a button at 1800 to 1829 would end at 2030, so x becomes 1600.
  QPoint at(anchor.right() + 1, anchor.center().y() - height() / 2);
  if (const QScreen *screen = button->screen()) {
    const QRect area = screen->availableGeometry();
    // No room to the right: it opens to the left of the button instead.
    if (at.x() + width() > area.right() + 1)
      at.setX(anchor.left() - width());
    // The max keeps the upper bound from falling below the lower, which std::clamp requires.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height())));
  }
  move(at);
  show();
  slider_->setFocus(Qt::PopupFocusReason);
}
