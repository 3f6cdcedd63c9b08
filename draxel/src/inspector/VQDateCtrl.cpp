/*
 * Implements four inspector rows: a date picker, a media path as editable text, a media path as a
 * pop-up of its folders, and a picture that is just shown. The constructors build the controls,
 * configureWithInfo or updateValue fills them from an info map, and edits leave through
 * sendValueChanged as click events. Both path rows open the same file panel, starting in the
 * folder of the current file, and send nothing when the panel is cancelled or gives back the
 * stored value.
 */
#include "inspector/VQDateCtrl.h"

#include "inspector/VQInspectorDelegate.h"
#include "inspector/VQParamCtrlPlacing.h"
#include "kit/VQPresenter.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQImage.h"
#include "theme/VQPlatformButton.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>

namespace {

const QString longDateFormat = QStringLiteral("MMMM d, yyyy");

// Fixed, so that stored dates do not follow the system language: "March 4, 2026" would not parse
// with German month names.
QLocale usEnglish() { return QLocale(QLocale::English, QLocale::UnitedStates); }

// A URL for a stored or typed path: URL text as it is, a plain path as a file URL.
QUrl urlForPath(const QString &path) {
  if (path.isEmpty())
    return QUrl();
  // A plain "/media/a.mov" parses too but has no scheme, so it goes on to the file branch below.
  // Strict parsing rejects a raw space, which sends "/media/a b.mov" the same way.
  const QUrl url(path, QUrl::StrictMode);
  if (url.isValid() && !url.scheme().isEmpty())
    return url;
  // A relative path such as "clips/a.mov" comes back as a URL without a scheme, for which
  // directoryOf gives no directory.
  if (!path.startsWith(QLatin1Char('/')))
    return url.isValid() ? url : QUrl();
  QUrl file;
  file.setScheme(QStringLiteral("file"));
  // Tolerant mode reads percent escapes, so "/media/a%20b.mov" means the file "a b.mov".
  file.setPath(path, QUrl::TolerantMode);
  return file.isValid() ? file : QUrl();
}

QString directoryOf(const QUrl &url) {
  // Gives "/media" for the file URL of /media/a.mov.
  return url.isLocalFile() ? QFileInfo(url.toLocalFile()).absolutePath() : QString();
}

VQPlatformButton *folderButton(QWidget *parent) {
  auto *button = new VQPlatformButton(parent);
  button->setImage(VQImage::imageNamed(QStringLiteral("Icon-Folder-N")));
  button->setImageOnly(true);
  button->setBordered(false);
  // Runs from 416 to 434, to the right of the path pop-up, which ends at 410.
  button->setGeometry(440 - 24, 7, 18, 18);
  return button;
}

} // namespace

QString VQChooseMediaFile(const QString &directory, bool canChooseFiles, QWidget *parent) {
  VQOpenPanel panel;
  panel.message = QStringLiteral("Media Location");
  panel.directory = directory;
  // The callers pass their editable flag. With directories off as well, a read-only parameter asks
  // for a panel where neither kind can be chosen.
  panel.canChooseFiles = canChooseFiles;
  panel.canChooseDirectories = false;
  panel.canCreateDirectories = false;
  panel.allowsMultipleSelection = false;
  panel.showsHiddenFiles = false;
  const QStringList chosen = VQPresenter::shared().runOpenPanel(panel, parent);
  // Fully encoded, so a space in the file name comes back as %20.
  return chosen.isEmpty() ? QString() : QUrl::fromLocalFile(chosen.first()).toString(QUrl::FullyEncoded);
}

VQDateCtrl::VQDateCtrl(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  dateView_ = new QDateEdit(QDate::currentDate(), row);
  dateView_->setGeometry(contentLeft, 5, 180, 22);
  dateView_->setDisplayFormat(longDateFormat);
  dateView_->setLocale(usEnglish());
  dateView_->setCalendarPopup(true);
  QPalette palette = dateView_->palette();
  palette.setColor(QPalette::Base, VQAdditionsQuestionable::VQTextEditBG());
  dateView_->setPalette(palette);
  connect(dateView_, &QDateEdit::editingFinished, this, [this] { dateChanged(dateView_); });
  connect(dateView_, &QDateEdit::dateChanged, this, [this] {
    // Picks from the calendar end at once; typing ends with the field.
    if (!dateView_->hasFocus())
      dateChanged(dateView_);
  });
  keyframingButton()->hide();
}

VQParamCtrl *VQDateCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::cached<VQDateCtrl>(info, parent);
}

QString VQDateCtrl::textForDate(const QDate &date) { return usEnglish().toString(date, longDateFormat); }
// Gives an invalid QDate when the text does not fit the format; configureWithInfo checks for that.
QDate VQDateCtrl::dateForText(const QString &text) { return usEnglish().toDate(text, longDateFormat); }

void VQDateCtrl::configureWithInfo(const QVariantMap &info) {
  VQParamCtrl::configureWithInfo(info);
  const QString text = info.value(VQParamKey::value).toString();
  // Empty or unreadable text leaves the date already shown, which is today's on a new control.
  if (text.isEmpty())
    return;
  const QDate date = dateForText(text);
  if (date.isValid()) {
    // Without this, setDate would emit dateChanged and, with the field unfocused, be handled as if
    // the user had picked the date.
    const QSignalBlocker blocker(dateView_);
    dateView_->setDate(date);
  }
}

void VQDateCtrl::dateChanged(QObject *sender) {
  if (sender != dateView_)
    return;
  const QString text = textForDate(dateView_->date());
  if (text == paramInfo_.value(VQParamKey::value).toString())
    return;
  // Stored before sending, so a second signal for the same date, such as editingFinished after a
  // pick, stops at the check above.
  paramInfo_.insert(VQParamKey::value, text);
  // Each date chosen is one undo step.
  sendValueChanged({{VQParamKey::name, paramName()}, {VQParamKey::value, text}, {VQParamKey::updateType, VQParamKey::clickEvent}});
}

VQPathCtrl::VQPathCtrl(QObject *parent) : VQStringCtrl(parent) {
  // The end of a long path stays visible.
  textView()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  revealButton()->setImage(VQImage::imageNamed(QStringLiteral("Icon-Folder-N")));
  revealButton()->setToolTip(tr("Choose the media file"));
}

VQParamCtrl *VQPathCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::cached<VQPathCtrl>(info, parent);
}

QString VQPathCtrl::encodedPath(const QString &typed) {
  QStringList components = typed.split(QLatin1Char('/'));
  // Starting at 1 keeps a leading "file:" or the empty part before the first slash as it is:
  // "/media/my clip.mov" becomes "/media/my%20clip.mov". A typed % becomes %25, and ? and # are
  // encoded too, so they stay part of the file name instead of starting a query or fragment.
  for (qsizetype i = 1; i < components.size(); ++i)
    components[i] = QString::fromLatin1(QUrl::toPercentEncoding(components[i], "!$&'()*+,;=:@"));
  return components.join(QLatin1Char('/'));
}

void VQPathCtrl::updateValue(const QVariantMap &info) {
  // Shown decoded; textChanged encodes it again before comparing or sending.
  setTextValue(QUrl::fromPercentEncoding(info.value(VQParamKey::value).toString().toUtf8()),
               info.value(VQParamKey::textStyle).toString(), QString(), textView());
  // A missing flag means read-only here.
  editable_ = VQParamBool(info.value(VQParamKey::editable), false);
  enableTextField(textView(), editable_);
  revealButton()->setVisible(editable_);
}

void VQPathCtrl::textChanged(QLineEdit *sender) {
  const QString path = encodedPath(sender->text());
  const QUrl stored = urlForPath(paramInfo_.value(VQParamKey::value).toString());
  const QUrl typed = urlForPath(path);
  if (!typed.isValid()) {
    // Puts the stored path back over text that makes no valid URL.
    updateValue(paramInfo_);
    return;
  }
  // Ending an edit with the path unchanged stops here. Equal paths count as no change even when
  // the rest of the URL differs.
  if (stored == typed || stored.path() == typed.path())
    return;
  sendValueChanged(baseEvent(path, VQParamKey::clickEvent));
}

void VQPathCtrl::popupEditor() {
  const QUrl current = urlForPath(QDir::cleanPath(paramInfo_.value(VQParamKey::value).toString()));
  const QString chosen = VQChooseMediaFile(directoryOf(current), editable_, view());
  if (chosen.isEmpty() || chosen == paramInfo_.value(VQParamKey::value).toString())
    return;
  // The field shows the decoded form, while the event carries the encoded URL.
  textView()->setText(QUrl::fromPercentEncoding(chosen.toUtf8()));
  sendValueChanged(baseEvent(chosen, VQParamKey::clickEvent));
}

VQPathViewController::VQPathViewController(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  pathView_ = new QComboBox(row);
  pathView_->setGeometry(contentLeft, 5, 440 - contentLeft - 30, 22);
  revealButton_ = folderButton(row);
  connect(revealButton_, &QAbstractButton::clicked, this, [this] { revealButtonPressed(revealButton_); });
  keyframingButton()->hide();
}

VQParamCtrl *VQPathViewController::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::made<VQPathViewController>(info, parent);
}

void VQPathViewController::configureWithInfo(const QVariantMap &info) {
  VQParamCtrl::configureWithInfo(info);
  const QString value = QDir::cleanPath(info.value(VQParamKey::value).toString());
  const QUrl url(value);
  // A plain path has no scheme and is turned into a file URL, which directoryOf needs.
  url_ = url.isLocalFile() ? url : QUrl::fromLocalFile(value);
  // The pop-up lists the path from the file up to the root.
  pathView_->clear();
  QString path = url_.toLocalFile();
  // For /media/a.mov the entries are "a.mov", "media" and "/", each with its full path as data.
  // The root has no file name, so its path is shown, and being its own parent it ends the loop.
  while (!path.isEmpty()) {
    pathView_->addItem(QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName(), path);
    const QString parent = QFileInfo(path).path();
    if (parent == path)
      break;
    path = parent;
  }
  editable_ = VQParamBool(info.value(VQParamKey::editable), false);
}

void VQPathViewController::revealButtonPressed(QObject *) {
  const QString chosen = VQChooseMediaFile(directoryOf(url_), editable_, view());
  if (chosen.isEmpty() || chosen == paramInfo_.value(VQParamKey::value).toString())
    return;
  sendValueChanged(baseEvent(chosen, VQParamKey::clickEvent));
}

VQImageViewController::VQImageViewController(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  imageView_ = new QLabel(row);
  imageView_->setGeometry(contentLeft, 2, 440 - contentLeft - 4, 28);
  // The label would stretch the picture to its own shape; configureWithInfo scales it with its
  // proportions kept instead.
  imageView_->setScaledContents(false);
  imageView_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  keyframingButton()->hide();
}

VQParamCtrl *VQImageViewController::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::made<VQImageViewController>(info, parent);
}

void VQImageViewController::configureWithInfo(const QVariantMap &info) {
  VQParamCtrl::configureWithInfo(info);
  labelView()->setText(info.value(VQParamKey::name).toString());
  const QImage image = info.value(VQParamKey::value).value<QImage>();
  // A missing or null image clears the picture left from an earlier configuration.
  imageView_->setPixmap(image.isNull() ? QPixmap()
                                       : QPixmap::fromImage(image).scaled(imageView_->size(), Qt::KeepAspectRatio,
                                                                          Qt::SmoothTransformation));
}
