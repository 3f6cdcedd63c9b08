#include "browser/VQTrimCtrl.h"

#include "browser/VQAssetLoader.h"
#include "browser/VQLibraryIconViewController.h"
#include "kit/VQOperationQueue.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {
QPointer<VQTrimCtrl> &openWindow() {
  static QPointer<VQTrimCtrl> window;
  return window;
}

QDoubleSpinBox *timeField(QWidget *parent) {
  auto *field = new QDoubleSpinBox(parent);
  field->setDecimals(3);
  field->setRange(0, 1e7);
  field->setSuffix(QStringLiteral(" s"));
  return field;
}
} // namespace

VQTrimCtrl::VQTrimCtrl(const QUrl &url) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowFlag(Qt::Window);
  item_.url = url;
  picture_ = new QLabel(this);
  picture_->setMinimumSize(320, 180);
  picture_->setAlignment(Qt::AlignCenter);
  picture_->setStyleSheet(QStringLiteral("background: black"));
  inField_ = timeField(this);
  outField_ = timeField(this);
  auto *form = new QFormLayout;
  form->addRow(tr("In"), inField_);
  form->addRow(tr("Out"), outField_);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { confirm(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { cancel(); });
  connect(inField_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    item_.in = value;
    seek(value);
  });
  connect(outField_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    item_.out = value;
    seek(value);
  });
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(picture_, 1);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

VQTrimCtrl::~VQTrimCtrl() { ++seekGeneration_; }

void VQTrimCtrl::setRange(double in, double out) {
  item_.in = std::isfinite(in) ? in : 0;
  item_.out = std::isfinite(out) ? out : item_.in;
  const QSignalBlocker blockIn(inField_), blockOut(outField_);
  inField_->setValue(item_.in);
  outField_->setValue(item_.out);
}

void VQTrimCtrl::seek(double time) {
  item_.current = std::isfinite(time) ? time : 0;
  const quint64 generation = ++seekGeneration_;
  QPointer<VQTrimCtrl> self(this);
  const QUrl url = item_.url;
  const double at = item_.current;
  VQLibraryIconViewController::thumbnailQueue().addOperation([self, url, at, generation] {
    const QImage image = VQAssetLoader::loader().thumbnailFromURL(url, at, QSize(640, 360));
    VQOperationQueue::mainQueue().addOperation([self, image, generation] {
      // Only the frame of the latest seek is shown, and only while the program runs.
      if (!QCoreApplication::instance() || !self || self->seekGeneration_ != generation) return;
      self->frame_ = image;
      self->picture_->setPixmap(QPixmap::fromImage(image).scaled(self->picture_->size(), Qt::KeepAspectRatio,
                                                                 Qt::SmoothTransformation));
      emit self->frameChanged();
    });
  });
}

void VQTrimCtrl::showWindow(QObject *) {
  show();
  raise();
  activateWindow();
}

bool VQTrimCtrl::confirm() {
  if (!(item_.in < item_.out)) return false;
  const VQTrimItem item = item_;
  const auto handler = trimHandler;
  close();
  if (handler) handler(item);
  return true;
}

VQTrimCtrl *VQTrimCtrl::current() { return openWindow(); }

VQTrimCtrl *VQTrimCtrl::open(const QUrl &url) {
  QPointer<VQTrimCtrl> &slot = openWindow();
  if (slot) {
    slot->close();
    slot->deleteLater();
  }
  slot = new VQTrimCtrl(url);
  return slot;
}
