/*
 * Offers the preset frame sizes and a custom one in a combo box, and turns the choice into a size
 * or a format string and back. A choice made by the user arrives through formatChanged or
 * customFormatChanged, which drop repeats, refresh the widgets and then tell the delegate;
 * setFormat and setFixedFormat set the same widgets from a string without telling it. The size is
 * read from the widgets each time it is asked for, while selectedFormat_, customX_ and customY_
 * remember the last accepted choice so that repeats can be recognised.
 */
#include "export/VQVideoFormatCtrl.h"

#include "theme/VQStringAdditions.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>
#include <array>

namespace {
struct Preset {
  // Serves both as the pop-up's text and as the format string, so setFormat finds a preset only
  // when the string matches it exactly.
  const char *title;
  int width;
  int height;
};
// Agrees with the project settings' resolution table.
constexpr std::array<Preset, 7> kPresets{{
    {"Ultra (2160p - UHD 4k)", 3840, 2160},
    {"Huge (1440p - QHD 2k)", 2560, 1440},
    {"Larger (1080p - HD)", 1920, 1080},
    {"Large (720p - HD)", 1280, 720},
    {"Medium (480p - SD)", 854, 480},
    {"Small (360p - SD)", 640, 360},
    {"Tiny (240p)", 426, 240},
}};

// The integer a field yields: its leading number, 0 when it has none.
int integerValue(const QLineEdit *field) {
  // A sign is taken only in front, and scanning stops at the first character that is no digit:
  // "640px" gives 640, "-5" gives -5, and a lone "-" gives 0.
  const QString text = field->text().trimmed();
  qsizetype end = 0;
  if (end < text.size() && (text[end] == QLatin1Char('-') || text[end] == QLatin1Char('+')))
    ++end;
  while (end < text.size() && text[end].isDigit())
    ++end;
  return text.left(end).toInt();
}

// The whole trimmed text has to be a number here, otherwise the result is 0.
double doubleValue(const QLineEdit *field) { return field->text().trimmed().toDouble(); }

QString sizeLabelText(const QSizeF &size) {
  return QStringLiteral("%1 x %2 pixels").arg(size.width(), 0, 'f', 0).arg(size.height(), 0, 'f', 0);
}

// "Custom 1000 x 562" -> {" 1000", "562"} (a leading blank stays).
QStringList customParts(QString format) {
  // With a bare "Custom" the split leaves a single empty part; callers read the parts with
  // value(), which yields an empty string for the missing height.
  format.remove(VQVideoFormatCtrl::customTitle());
  return format.split(QStringLiteral(" x "));
}
} // namespace

// The same text is the last pop-up entry and the prefix that marks a custom format string, so no
// preset title may begin with it.
const QString &VQVideoFormatCtrl::customTitle() {
  static const QString title = QStringLiteral("Custom");
  return title;
}

VQVideoFormatCtrl::VQVideoFormatCtrl(QObject *parent) : QObject(parent) {
  view_ = new QWidget;
  view_->setObjectName(QStringLiteral("VQVideoFormatChooser"));
  auto *layout = new QHBoxLayout(view_);
  layout->setContentsMargins(0, 0, 0, 0);
  videoFormatPopUp_ = new QComboBox(view_);
  // Items go in by table order with the custom entry last, because getVideoResolution uses the
  // pop-up's index directly as an index into kPresets.
  for (const Preset &preset : kPresets)
    videoFormatPopUp_->addItem(QString::fromLatin1(preset.title));
  videoFormatPopUp_->addItem(customTitle());
  videoFormatLabel_ = new QLabel(view_);
  customWidthTextField_ = new QLineEdit(view_);
  customHeightTextField_ = new QLineEdit(view_);
  customXLabel_ = new QLabel(QStringLiteral("x"), view_);
  for (QLineEdit *field : {customWidthTextField_, customHeightTextField_})
    field->setMaximumWidth(64);
  layout->addWidget(videoFormatPopUp_);
  layout->addWidget(videoFormatLabel_);
  layout->addWidget(customWidthTextField_);
  layout->addWidget(customXLabel_);
  layout->addWidget(customHeightTextField_);
  layout->addStretch();
  customWidthTextField_->hide();
  customHeightTextField_->hide();
  customXLabel_->hide();
  // activated fires only for a choice by the user, so the setCurrentIndex calls in the setters do
  // not come back through formatChanged.
  connect(videoFormatPopUp_, &QComboBox::activated, this, [this] { formatChanged(videoFormatPopUp_); });
  connect(customWidthTextField_, &QLineEdit::editingFinished, this,
          [this] { customFormatChanged(customWidthTextField_); });
  connect(customHeightTextField_, &QLineEdit::editingFinished, this,
          [this] { customFormatChanged(customHeightTextField_); });
}

VQVideoFormatCtrl::~VQVideoFormatCtrl() {
  // Once the view has a parent, that parent deletes it; view_ is a QPointer and reads null if that
  // has already happened.
  if (view_ && !view_->parent())
    delete view_;
}

void VQVideoFormatCtrl::replacePlaceholder(QWidget *placeholder) {
  if (!placeholder || !view_)
    return;
  QWidget *parent = placeholder->parentWidget();
  view_->setParent(parent);
  // The geometry places the view when the parent has no layout; with a layout, the slot taken over
  // below decides.
  view_->setGeometry(placeholder->geometry());
  if (parent && parent->layout()) {
    // replaceWidget hands the placeholder's old layout item to the caller, who has to delete it.
    QLayoutItem *old = parent->layout()->replaceWidget(placeholder, view_);
    delete old;
  }
  // setParent hides a widget, so it must be shown again explicitly.
  view_->setVisible(true);
  placeholder->deleteLater();
  placeholder->hide();
}

void VQVideoFormatCtrl::setEnabled(bool enabled) {
  for (QWidget *control : std::initializer_list<QWidget *>{videoFormatPopUp_, videoFormatLabel_, customXLabel_,
                                                            customWidthTextField_, customHeightTextField_})
    control->setEnabled(enabled);
}

int VQVideoFormatCtrl::selectedIndex() const { return videoFormatPopUp_->currentIndex(); }

QSizeF VQVideoFormatCtrl::getVideoResolution() const {
  const int index = selectedIndex();
  // Index 7, the custom entry, and -1, no selection, both fall through to the text fields.
  if (index >= 0 && index < int(kPresets.size()))
    return QSizeF(kPresets[index].width, kPresets[index].height);
  return getCustomSize();
}

QSizeF VQVideoFormatCtrl::getCustomSize() const {
  return QSizeF(doubleValue(customWidthTextField_), doubleValue(customHeightTextField_));
}

QString VQVideoFormatCtrl::getFormat() const {
  const QSizeF size = getVideoResolution();
  // The custom entry alone says nothing about the size, so the numbers are added: fields holding
  // 1000 and 562 give "Custom 1000 x 562".
  if (videoFormatPopUp_->currentText() == customTitle())
    return QStringLiteral("%1 %2 x %3").arg(customTitle()).arg(size.width(), 0, 'f', 0).arg(size.height(), 0, 'f', 0);
  return videoFormatPopUp_->currentText();
}

void VQVideoFormatCtrl::showSizeLabel() { videoFormatLabel_->setText(sizeLabelText(getVideoResolution())); }

void VQVideoFormatCtrl::setFormat(const QString &format) {
  selectedFormat_ = format;
  if (format.startsWith(customTitle())) {
    setCustomFormat(format);
    return;
  }
  // An unknown format makes findText return -1, which clears the selection; the size is then read
  // from the custom fields.
  videoFormatPopUp_->setCurrentIndex(videoFormatPopUp_->findText(format));
  updateCustomFormatUI();
  showSizeLabel();
}

// Unlike setFormat this leaves the visibility of the fields and customX_ and customY_ as they are,
// so a custom size can be shown in the label alone.
void VQVideoFormatCtrl::setFixedFormat(const QString &format) {
  selectedFormat_ = format;
  videoFormatPopUp_->setCurrentIndex(videoFormatPopUp_->findText(format));
  if (format.startsWith(customTitle())) {
    videoFormatPopUp_->setCurrentIndex(videoFormatPopUp_->findText(customTitle()));
    const QStringList parts = customParts(format);
    customWidthTextField_->setText(parts.value(0));
    customHeightTextField_->setText(parts.value(1));
  }
  showSizeLabel();
}

void VQVideoFormatCtrl::setCustomFormat(const QString &format) {
  videoFormatPopUp_->setCurrentIndex(videoFormatPopUp_->findText(customTitle()));
  updateCustomFormatUI();
  const QStringList parts = customParts(format);
  customWidthTextField_->setText(parts.value(0));
  customHeightTextField_->setText(parts.value(1));
  // Remembering the numbers now keeps a later editingFinished with unchanged fields from counting
  // as an edit.
  customX_ = integerValue(customWidthTextField_);
  customY_ = integerValue(customHeightTextField_);
  showSizeLabel();
}

void VQVideoFormatCtrl::updateCustomFormatUI() {
  const bool custom = videoFormatPopUp_->currentText() == customTitle();
  // isHidden is asked rather than isVisible, because a child of a view that is not on screen yet
  // is never visible, even after show().
  if (custom && customXLabel_->isHidden()) {
    videoFormatLabel_->hide();
    customXLabel_->show();
    customWidthTextField_->show();
    customHeightTextField_->show();
  } else if (!custom && videoFormatLabel_->isHidden()) {
    videoFormatLabel_->show();
    customXLabel_->hide();
    customWidthTextField_->hide();
    customHeightTextField_->hide();
  }
}

void VQVideoFormatCtrl::formatChanged(QObject *sender) {
  auto *popUp = qobject_cast<QComboBox *>(sender);
  if (!popUp)
    return;
  // activated also fires when the current entry is picked again; for a preset this ends it here.
  // After a custom size was set, selectedFormat_ holds the numbers too, so picking "Custom" again
  // passes.
  if (popUp->currentText() == selectedFormat_)
    return;
  selectedFormat_ = popUp->currentText();
  updateCustomFormatUI();
  showSizeLabel();
  if (delegate_)
    delegate_->formatChanged(sender);
  view_->update();
}

void VQVideoFormatCtrl::customFormatChanged(QObject *sender) {
  if (!qobject_cast<QLineEdit *>(sender))
    return;
  const int width = integerValue(customWidthTextField_);
  const int height = integerValue(customHeightTextField_);
  // editingFinished comes on Enter and again when the field loses focus; the delegate hears of a
  // size only once.
  if (width == customX_ && height == customY_)
    return;
  customX_ = width;
  customY_ = height;
  const QSizeF size = getCustomSize();
  // Negative text would wrap round as an unsigned size.
  setFormat(VQAdditions::videoResolutionWithSize(quint32(std::max(0.0, size.width())),
                                                 quint32(std::max(0.0, size.height()))));
  if (delegate_)
    delegate_->customFormatChanged(sender);
  view_->update();
}
