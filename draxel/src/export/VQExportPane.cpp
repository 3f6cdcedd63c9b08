/*
 * Keeps a movie's title, its save folder and the path shown to the user in agreement. A typed name
 * passes from the field through updateName to updatePath, which may refuse it or ask about
 * replacing a file; only an accepted name becomes videoTitle_. The save panel and the
 * structured-name box set the title and label directly. A derived pane calls buildNameControls
 * before it lays the controls out, and until then the pointers are null. Two free functions at the
 * end keep pairs of controls alike.
 */
#include "export/VQExportPane.h"

#include "kit/VQPresenter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QWidget>

// The view starts without a parent and without controls. Whoever places it in a window takes over
// its ownership, as the destructor shows.
VQExportPane::VQExportPane(const QString &defaultTitle, const QString &alertTitle, const QString &service,
                           bool panelMovesFolder)
    : videoTitle_(defaultTitle), saveDirectory_(defaultSaveDirectory()), alertTitle_(alertTitle),
      service_(service), panelMovesFolder_(panelMovesFolder) {
  view_ = new QWidget;
}

QString VQExportPane::defaultSaveDirectory() {
  const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  // mkpath also succeeds when the folder is already there, so the writable test is what catches a
  // folder that exists but can't take the movie.
  if (!videos.isEmpty() && QDir().mkpath(videos) && QFileInfo(videos).isWritable()) return videos;
  return QDir::homePath();
}

VQExportPane::~VQExportPane() {
  // A view that has a parent is deleted by that parent. If this has already happened, the QPointer
  // reads null, so the view isn't deleted twice.
  if (view_ && !view_->parent()) delete view_;
}

void VQExportPane::buildNameControls() {
  nameField_ = new QLineEdit(view_);
  nameField_->setObjectName(QStringLiteral("nameField"));
  nameField_->installEventFilter(this);
  // QLineEdit sends this on Return and when it loses focus, not on each keystroke, so a half-typed
  // name isn't checked against the disk.
  connect(nameField_, &QLineEdit::editingFinished, this, [this] { nameChanged(); });
  structuredNameButton_ = new QCheckBox(tr("Use structured name"), view_);
  // clicked comes from the user alone; setting the box from code doesn't run the handler and so
  // doesn't rename the movie.
  connect(structuredNameButton_, &QCheckBox::clicked, this, [this] { useStructuredNameChanged(); });
  pathLabel_ = new QLabel(view_);
  pathLabel_->setObjectName(QStringLiteral("pathLabel"));
  pathLabel_->setTextFormat(Qt::PlainText); // a name is text, never markup
  pathLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  pathLabel_->setWordWrap(true);
  pathButton_ = new QPushButton(tr("Choose…"), view_);
  connect(pathButton_, &QPushButton::clicked, this, [this] { pathPressed(); });
  fpsLabel_ = new QLabel(view_);
}

void VQExportPane::layOutGroups(QBoxLayout *root, QWidget *basic, QWidget *advanced) {
  root->addLayout(row({basic, advanced}));
  QHBoxLayout *pathRow = row({new QLabel(tr("Save to:"), view_), pathLabel_, pathButton_});
  // Gives the spare width to the path label at index 1, since the caption and the button need no
  // more than their own size.
  pathRow->setStretch(1, 1);
  root->addLayout(pathRow);
}

QComboBox *VQExportPane::makePopUp(QWidget *parent, const QStringList &items, int selected) {
  auto *box = new QComboBox(parent);
  box->addItems(items);
  box->setCurrentIndex(selected);
  return box;
}

QHBoxLayout *VQExportPane::row(std::initializer_list<QWidget *> widgets) {
  auto *layout = new QHBoxLayout;
  for (QWidget *widget : widgets) {
    if (widget) layout->addWidget(widget);
    else layout->addStretch();
  }
  return layout;
}

QString VQExportPane::translatedItemWithIndex(int index, const QStringList &items) {
  return index >= 0 && index < items.size() ? items[index] : QString(QLatin1String(""));
}

// "clip.mp4" becomes "clip.mov" and "Clip.MOV" stays as it is. "a.b/Scene" becomes
// "a.b/Scene.mov", because its last dot comes before the last slash.
QString VQExportPane::movieFileName(const QString &name) {
  qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < name.lastIndexOf(QLatin1Char('/'))) dot = -1; // a folder's dot is no extension
  if (dot >= 0 && name.mid(dot + 1).toLower() == QLatin1String("mov")) return name;
  return (dot >= 0 ? name.left(dot) : name) + QStringLiteral(".mov");
}

QString VQExportPane::addService(const QString &service, const QString &title) {
  if (service.isEmpty()) return title;
  const qsizetype dot = title.lastIndexOf(QLatin1Char('.'));
  // A dot in first place starts a hidden file's name and not an extension, so the suffix then goes
  // at the end, as it does when there is no dot.
  if (dot <= 0) return title + service;
  return title.left(dot) + service + title.mid(dot);
}

void VQExportPane::setFrameRate(double rate) {
  frameRate_ = rate;
  // %g drops trailing zeros: 24 reads "24 fps" and 23.976 reads "23.976 fps".
  if (fpsLabel_) fpsLabel_->setText(QString::asprintf("%g fps", rate));
}

// A checked structured-name box wins, then a title that is already set, then the short title.
// Calling this again therefore keeps the user's name while the box is unchecked. Setting the field
// from code doesn't send editingFinished, so no replace question comes up here.
void VQExportPane::initTitles(const QString &shortTitle, const QString &longTitle) {
  shortTitle_ = addService(service_, shortTitle);
  longTitle_ = addService(service_, longTitle);
  QString name;
  if (structuredNameButton_ && structuredNameButton_->isChecked()) {
    name = longTitle_;
    videoTitle_ = longTitle_;
  } else if (!videoTitle_.isEmpty()) {
    name = videoTitle_;
  } else {
    name = shortTitle_;
    videoTitle_ = shortTitle_;
  }
  setPath(name);
  if (nameField_) nameField_->setText(name);
}

// Changes the label alone: nothing is checked on disk and overwrite_ stays as it was.
void VQExportPane::setPath(const QString &name) {
  if (pathLabel_) pathLabel_->setText(QDir(saveDirectory_).filePath(movieFileName(name)));
}

bool VQExportPane::updatePath(const QString &name) {
  if (name.isEmpty()) return false;
  // The name is a file's name in the save folder; the folder is chosen with
  // the save panel, so a name never leads anywhere else.
  if (name.contains(QLatin1Char('/'))) {
    VQAlert alert;
    alert.style = VQAlert::Style::Critical;
    alert.windowTitle = alertTitle_;
    alert.message = QStringLiteral("A movie name can't contain \"/\".");
    alert.informativeText = QStringLiteral("To save the movie in another folder, use Choose…");
    VQPresenter::shared().runAlert(alert, view_);
    return false;
  }
  const QString fileName = movieFileName(name);
  const QString path = QDir(saveDirectory_).filePath(fileName);
  // Cleared before the check, so that consent to replace one file doesn't carry over to the next
  // name.
  overwrite_ = false;
  if (QFileInfo::exists(path)) {
    VQAlert alert;
    alert.style = VQAlert::Style::Critical;
    alert.windowTitle = alertTitle_;
    alert.message = QStringLiteral("\"%1\" already exists. Do you want to replace it?").arg(fileName);
    alert.informativeText = QStringLiteral("A file with the same name already exists in the folder %1. Replacing it "
                                           "will overwrite its current contents.")
                                .arg(QFileInfo(saveDirectory_).fileName());
    alert.buttons = {QStringLiteral("Replace"), QStringLiteral("Cancel")};
    // Button 0 is Replace, the first in the list above. Any other answer leaves the label
    // unchanged and makes updateName put the old title back.
    if (VQPresenter::shared().runAlert(alert, view_).button != 0) return false;
    overwrite_ = true;
  }
  if (pathLabel_) pathLabel_->setText(path);
  return true;
}

bool VQExportPane::nameModified() const { return nameField_ && nameField_->text() != videoTitle_; }

// True means that a new name was accepted. False covers both an unchanged field and a refused
// name; after a refusal, which includes an empty name, the field shows the last accepted title
// again.
bool VQExportPane::updateName() {
  if (!nameModified()) return false;
  const QString text = nameField_->text();
  if (updatePath(text)) {
    videoTitle_ = text;
    return true;
  }
  nameField_->setText(videoTitle_);
  return false;
}

void VQExportPane::useStructuredNameChanged() {
  QString name;
  if (structuredNameButton_->isChecked()) {
    // Keeps the present title so that unchecking the box can bring it back. With "Cut A" set,
    // checking shows the long title, and unchecking returns to "Cut A" unless the field was edited
    // in between, in which case the edit stays.
    shortTitle_ = videoTitle_;
    name = longTitle_;
  } else {
    name = nameField_->text() != longTitle_ ? nameField_->text() : shortTitle_;
  }
  videoTitle_ = name;
  setPath(name);
  nameField_->setText(name);
}

void VQExportPane::pathPressed() {
  VQSavePanel panel;
  panel.title = QStringLiteral("Location to save movie file");
  panel.canCreateDirectories = true;
  panel.fileTypes = {QStringLiteral("mov"), QStringLiteral("MOV"), QStringLiteral("mp4"), QStringLiteral("MP4")};
  // The label's text is the source of the current path here, so it has to hold a plain path and
  // nothing else.
  const QFileInfo current(pathLabel_->text());
  panel.directory = current.absolutePath();
  panel.fileName = current.fileName();
  const QString chosen = VQPresenter::shared().runSavePanel(panel, view_);
  if (chosen.isEmpty()) return;
  pathLabel_->setText(chosen);
  const QFileInfo info(chosen);
  // Names typed later are resolved against saveDirectory_. In a pane that doesn't move the folder,
  // the choice changes the label and title, but the next typed name goes back to the old folder.
  if (panelMovesFolder_) saveDirectory_ = info.absolutePath();
  // Cuts off the last extension only: "Scene.v2.mov" gives "Scene.v2".
  const QString title = info.completeBaseName();
  if (title != videoTitle_) {
    videoTitle_ = title;
    nameField_->setText(title);
  }
}

void VQExportPane::signInPressed() {
  if (signInBlock_) signInBlock_();
}

bool VQExportPane::eventFilter(QObject *watched, QEvent *event) {
  if (watched == nameField_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Losing focus makes the field send editingFinished, and that commits the name. Returning
      // true stops the key here, so it doesn't go on to the field or to a default button of the
      // window.
      nameField_->clearFocus();
      return true;
    }
    // Swallowed, so Tab neither moves the focus nor commits the name.
    if (key == Qt::Key_Tab) return true;
  }
  return QObject::eventFilter(watched, event);
}

// setChecked doesn't send clicked, so a pair connected through that signal can't call back and
// forth. A sender that is neither box changes nothing.
void VQSyncTwins(QCheckBox *sender, QCheckBox *basic, QCheckBox *advanced) {
  if (sender == basic) advanced->setChecked(basic->isChecked());
  else if (sender == advanced) basic->setChecked(advanced->isChecked());
}

// Copies the position and not the text, so both pop-ups must hold matching entries in the same
// order.
void VQSyncPopups(QObject *sender, QComboBox *basic, QComboBox *advanced) {
  if (sender == basic) advanced->setCurrentIndex(basic->currentIndex());
  else if (sender == advanced) basic->setCurrentIndex(advanced->currentIndex());
  else qWarning().noquote() << "bad connection in xib";
}
