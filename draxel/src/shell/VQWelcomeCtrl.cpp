/*
 * Runs the welcome window, where the user sets up a new project, picks a recent one or opens one
 * through a file panel. The widgets are built once, when first needed, and each showing reads the
 * list of recent projects again. The main button hides the window and then acts on the current
 * tab: it opens the selected item or creates a project from the values in the form. When that
 * fails, the error is shown and the window comes back. The form also serves as the source of
 * settings for new projects made elsewhere.
 */
#include "shell/VQWelcomeCtrl.h"

#include "document/VQNewProjectSettings.h"
#include "document/VQProjectSettings.h"
#include "kit/VQDefaults.h"
#include "kit/VQPresenter.h"
#include "shell/VQBorderlessWindow.h"
#include "document/VQUpdateChecker.h"
#include "shell/VQShellDocuments.h"
#include "shell/VQUserNotifications.h"
#include "shell/VQWebSite.h"
#include "theme/VQBundleImages.h"
#include "theme/VQColorAdditions.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

using namespace VQAdditionsQuestionable;

namespace {
const QString kShowAtLaunch = QStringLiteral("showWelcomeWindowAtLaunch");
const QString kUntitled = QStringLiteral("Untitled");
const QString kDefaultInformative = QStringLiteral("Using default story structure: / Show / Scene / Shot");

// New projects start from what this window shows, and File > Open shows it.
const bool kWelcomeChoosesProjects = [] {
  // This runs during static initialisation, when there is no application object yet. Handing over
  // lambdas puts off making the controller, and with it any widget, until one of them is called.
  VQNewProjectSettings::setSource([] { return VQWelcomeCtrl::sharedWelcomeCtrl().settingsDict(); });
  VQNewProjectSettings::setChooser([] { VQWelcomeCtrl::sharedWelcomeCtrl().show(); });
  return true;
}();

// Return ends editing in a text field and goes no further; Tab does nothing.
class FieldKeyFilter : public QObject {
public:
  using QObject::QObject;
  // Returning true swallows the key. A Return typed in the title field therefore only moves the
  // focus to the window and does not create the project at once; other keys pass through to the
  // field.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::KeyPress)
      return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (auto *field = qobject_cast<QWidget *>(watched))
        field->window()->setFocus();
      return true;
    }
    return key == Qt::Key_Tab || key == Qt::Key_Backtab;
  }
};

// The tab buttons are not exclusive among themselves, so the click handlers set the state of each
// one through this.
void setOn(QAbstractButton *button, bool on) {
  button->setCheckable(true);
  button->setChecked(on);
}

QPushButton *tabButton(const QString &title, QWidget *parent) {
  auto *button = new QPushButton(title, parent);
  button->setCheckable(true);
  button->setFlat(true);
  button->setAutoExclusive(false);
  QPalette palette = button->palette();
  palette.setColor(QPalette::ButtonText, selectedGrey());
  button->setPalette(palette);
  return button;
}
} // namespace

VQWelcomeCtrl &VQWelcomeCtrl::sharedWelcomeCtrl() {
  static std::once_flag once;
  static VQWelcomeCtrl *shared = nullptr;
  // Never deleted, so no widget is destroyed during static destruction, when the application
  // object has already gone.
  std::call_once(once, [] { shared = new VQWelcomeCtrl; }); // lives for the run
  return *shared;
}

VQWelcomeCtrl::VQWelcomeCtrl() = default;

QWidget *VQWelcomeCtrl::window() {
  loadWindow();
  return window_;
}

void VQWelcomeCtrl::buildNewTab() {
  nuProjectTab_ = new QWidget;
  auto *form = new QFormLayout(nuProjectTab_);
  titleField_ = new QLineEdit(kUntitled, nuProjectTab_);
  form->addRow(tr("Title"), titleField_);

  noStructureButton_ = new QRadioButton(tr("Show only"), nuProjectTab_);
  defaultStructureButton_ = new QRadioButton(tr("Show / Scene / Shot"), nuProjectTab_);
  screenplayStructureButton_ = new QRadioButton(tr("From a screenplay"), nuProjectTab_);
  defaultStructureButton_->setChecked(true);
  auto *structure = new QButtonGroup(nuProjectTab_);
  auto *structureRow = new QHBoxLayout;
  for (QRadioButton *button : {noStructureButton_, defaultStructureButton_, screenplayStructureButton_}) {
    structure->addButton(button);
    structureRow->addWidget(button);
    // setChecked does not emit clicked, so checking the screenplay button from pathButtonClicked
    // does not come back through structureChanged.
    connect(button, &QRadioButton::clicked, this, [this, button] { structureChanged(button); });
  }
  form->addRow(tr("Structure"), structureRow);

  screenplayPathField_ = new QLineEdit(nuProjectTab_);
  screenplayPathButton_ = new QPushButton(tr("Choose…"), nuProjectTab_);
  auto *pathRow = new QHBoxLayout;
  pathRow->addWidget(screenplayPathField_);
  pathRow->addWidget(screenplayPathButton_);
  form->addRow(tr("Screenplay"), pathRow);
  connect(screenplayPathButton_, &QPushButton::clicked, this, [this] { pathButtonClicked(screenplayPathButton_); });

  firstClipCheckbox_ = new QCheckBox(tr("Take the format from the first clip"), nuProjectTab_);
  form->addRow(QString(), firstClipCheckbox_);
  connect(firstClipCheckbox_, &QCheckBox::clicked, this, [this] { firstClipClicked(firstClipCheckbox_); });

  resolutionLabel_ = new QLabel(tr("Resolution"), nuProjectTab_);
  // An empty placeholder to hold the row; loadWindow replaces it with the view of
  // videoFormatCtrl_.
  videoFormatChooser_ = new QWidget(nuProjectTab_);
  form->addRow(resolutionLabel_, videoFormatChooser_);

  const QVariantMap defaults = VQProjectSettings::defaultDict();
  frameRateLabel_ = new QLabel(tr("Frame rate"), nuProjectTab_);
  frameRatePopUp_ = new QComboBox(nuProjectTab_);
  frameRatePopUp_->addItems(VQProjectSettings::videoFrameRateStrings());
  // On a list that cannot be edited, setCurrentText picks the entry with the same text and changes
  // nothing if there is none. The defaults must therefore be spelled as in the lists, or the first
  // entry stays chosen.
  frameRatePopUp_->setCurrentText(defaults.value(kVQProjectVideoFrameRate).toString());
  form->addRow(frameRateLabel_, frameRatePopUp_);
  audioLabel_ = new QLabel(tr("Audio"), nuProjectTab_);
  audioPopUp_ = new QComboBox(nuProjectTab_);
  audioPopUp_->addItems(VQProjectSettings::audioFormatStrings());
  audioPopUp_->setCurrentText(defaults.value(kVQProjectAudioFormat).toString());
  form->addRow(audioLabel_, audioPopUp_);
}

void VQWelcomeCtrl::buildRecentTab() {
  recentProjectsTab_ = new QWidget;
  auto *layout = new QVBoxLayout(recentProjectsTab_);
  layout->setContentsMargins(0, 0, 0, 0);
  recentProjectsView_ = new QListView(recentProjectsTab_);
  recentProjectsView_->setViewMode(QListView::IconMode);
  recentProjectsView_->setMovement(QListView::Static);
  recentProjectsView_->setResizeMode(QListView::Adjust);
  recentProjectsView_->setSelectionMode(QAbstractItemView::SingleSelection);
  recentProjectsView_->setUniformItemSizes(true);
  recentProjectsView_->setGridSize(VQProjectItemDelegate::tileSize());
  recentProjectsView_->setItemDelegate(new VQProjectItemDelegate(recentProjectsView_));
  recentProjectsView_->setFrameShape(QFrame::NoFrame);
  recentProjectsCtrl_ = new VQProjectItemModel(this);
  recentProjectsView_->setModel(recentProjectsCtrl_);
  layout->addWidget(recentProjectsView_);
  // Passes the view's selection on to the items, the deselected ones first. The connection has to
  // come after setModel, because that call gives the view the selection model used here.
  connect(recentProjectsView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection &selected, const QItemSelection &deselected) {
            for (const QModelIndex &index : deselected.indexes())
              if (VQProjectItem *item = recentProjectsCtrl_->itemAt(index.row()))
                item->setSelected(false);
            for (const QModelIndex &index : selected.indexes())
              if (VQProjectItem *item = recentProjectsCtrl_->itemAt(index.row()))
                item->setSelected(true);
          });
  connect(recentProjectsView_, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
    if (VQProjectItem *item = recentProjectsCtrl_->itemAt(index.row()))
      item->doubleClick();
  });
}

void VQWelcomeCtrl::loadWindow() {
  // window_ is set before the rest is built, so a call that comes back here meanwhile returns at
  // once. The other methods use the widgets without checking most of them, which is why show,
  // settingsDict and chooseClicked start with this call.
  if (window_)
    return;
  auto *window = new VQBorderlessWindow(VQModalBG());
  window_ = window;
  window->setObjectName(QStringLiteral("VQWelcome"));
  window->setWindowTitle(tr("Welcome to Velmora"));
  window->setFocusPolicy(Qt::StrongFocus);
  window->keyHandler = [this](QKeyEvent *event) { return keyDown(event->key()); };
  // visible_ is cleared before the signal goes out, so one closing is announced once. hide clears
  // it too, so a window hidden by the program is not reported as closed by the user.
  window->closeHandler = [this] {
    if (visible_) {
      visible_ = false;
      emit windowClosedByUser();
    }
  };
  auto *root = new QVBoxLayout(window);
  root->setContentsMargins(20, 14, 20, 16);

  auto *top = new QHBoxLayout;
  nuButton_ = tabButton(tr("New"), window);
  recentButton_ = tabButton(tr("Recent"), window);
  openButton_ = tabButton(tr("Open"), window);
  closeButton_ = new QPushButton(QStringLiteral("✕"), window);
  closeButton_->setFlat(true);
  closeButton_->setToolTip(tr("Close"));
  top->addWidget(nuButton_);
  top->addWidget(recentButton_);
  top->addWidget(openButton_);
  top->addStretch();
  top->addWidget(closeButton_);
  root->addLayout(top);
  connect(nuButton_, &QPushButton::clicked, this, [this] { newClicked(nuButton_); });
  connect(recentButton_, &QPushButton::clicked, this, [this] { recentClicked(recentButton_); });
  connect(openButton_, &QPushButton::clicked, this, [this] { openClicked(openButton_); });
  connect(closeButton_, &QPushButton::clicked, this, [this] { closeClicked(); });

  buildNewTab();
  buildRecentTab();
  tabView_ = new QStackedWidget(window);
  tabView_->addWidget(nuProjectTab_);
  tabView_->addWidget(recentProjectsTab_);
  root->addWidget(tabView_, 1);

  auto *bottom = new QHBoxLayout;
  showWelcomeButton_ = new QCheckBox(tr("Show this window when Velmora starts"), window);
  helpButton_ = new QPushButton(QStringLiteral("?"), window);
  helpButton_->setToolTip(tr("Help"));
  buildLabel_ = new QLabel(window);
  chooseButton_ = new QPushButton(tr("Create Project"), window);
  bottom->addWidget(showWelcomeButton_);
  bottom->addWidget(helpButton_);
  bottom->addStretch();
  bottom->addWidget(buildLabel_);
  bottom->addWidget(chooseButton_);
  root->addLayout(bottom);
  connect(showWelcomeButton_, &QCheckBox::clicked, this, [this] { showWelcomeClicked(); });
  connect(helpButton_, &QPushButton::clicked, this, [this] { helpClicked(); });
  connect(chooseButton_, &QPushButton::clicked, this, [this] { chooseClicked(); });
  window->resize(720, 520);

  // The steps of loading, in order.
  if (!VQShellDocuments::shared().recentDocumentPaths().isEmpty())
    recentClicked(recentButton_);
  else
    newClicked(nuButton_);
  // Up to 8 projects the scroll bar appears only when needed, from 9 on it is always there;
  // initRecentProjects applies the same limit to a renewed list.
  recentProjectsView_->setVerticalScrollBarPolicy(VQShellDocuments::shared().recentDocumentPaths().size() < 9
                                                      ? Qt::ScrollBarAsNeeded
                                                      : Qt::ScrollBarAlwaysOn);
  showWelcomeButton_->setChecked(VQDefaults::standard().boolForKey(kShowAtLaunch));
  // Needs the placeholder from buildNewTab. The member is pointed at the new view afterwards, so
  // it does not go on naming the widget that was replaced.
  videoFormatCtrl_ = std::make_unique<VQVideoFormatCtrl>();
  videoFormatCtrl_->setDelegate(this);
  videoFormatCtrl_->setFormat(VQProjectSettings::defaultDict().value(kVQProjectVideoFormat).toString());
  videoFormatCtrl_->replacePlaceholder(videoFormatChooser_);
  videoFormatChooser_ = videoFormatCtrl_->view();
  // setChecked does not emit clicked, so firstClipClicked does not run. The three format controls
  // are switched off by hand to agree with the checked box.
  firstClipCheckbox_->setChecked(true);
  videoFormatCtrl_->setEnabled(false);
  frameRatePopUp_->setEnabled(false);
  audioPopUp_->setEnabled(false);
  // One filter serves both text fields; it belongs to the controller, which outlives them.
  auto *filter = new FieldKeyFilter(this);
  titleField_->installEventFilter(filter);
  screenplayPathField_->installEventFilter(filter);
  chooseButton_->setDefault(true);
  QPalette gridPalette = recentProjectsView_->palette();
  gridPalette.setColor(QPalette::Base, VQModalBG());
  gridPalette.setColor(QPalette::Window, VQModalBG());
  recentProjectsView_->setPalette(gridPalette);
  recentProjectsView_->setAutoFillBackground(true);
  if (recentProjectsCtrl_ && !projectItems_.empty())
    recentProjectsCtrl_->setItems(projectItems_);
  buildLabel_->setText(tr("Build: %1").arg(VQUpdateChecker::buildVersionString()));
  QPalette buildPalette = buildLabel_->palette();
  buildPalette.setColor(QPalette::WindowText, VQTextNormal());
  buildLabel_->setPalette(buildPalette);
}

void VQWelcomeCtrl::show() {
  loadWindow();
  // Read again at each showing, so the tiles follow changes in the recent paths. It comes after
  // loadWindow because it fills the model and sets the state of the main button.
  initRecentProjects();
  visible_ = true;
  if (QScreen *screen = QGuiApplication::primaryScreen()) {
    // The frame, not just the content, is centred in the free area of the primary screen. This
    // happens at each showing, so a place the user moved the window to is not kept.
    QRect frame = window_->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window_->move(frame.topLeft());
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
  // Gives the focus to the window itself rather than to a text field, whose filter would swallow
  // Return.
  window_->setFocus();
}

void VQWelcomeCtrl::hide() {
  visible_ = false;
  if (window_)
    window_->hide();
}

QVariantMap VQWelcomeCtrl::settingsDict() {
  // Without widgets (engine-only programs) the window cannot load: the
  // built-in values stand in.
  if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
    return VQNewProjectSettings::builtIn();
  // The window may never have been shown; building it here lets the form supply its starting
  // values, such as the title "Untitled".
  loadWindow();
  QVariantMap settings;
  settings.insert(kVQProjectTitle, titleField_->text());
  settings.insert(kVQProjectVideoFormat, videoFormatCtrl_->getFormat());
  settings.insert(kVQProjectVideoFrameRate, frameRatePopUp_->currentText());
  settings.insert(kVQProjectAudioFormat, audioPopUp_->currentText());
  // The screenplay choice gives the same structure as the default one. What sets it apart is the
  // path, which chooseClicked clears unless that button is checked.
  settings.insert(kVQProjectStructure, noStructureButton_->isChecked() ? QStringLiteral("Project/Show")
                                                                       : QStringLiteral("Project/Show/Scene/Shot"));
  // The text of the field goes in whatever structure is chosen and without a check that the file
  // exists.
  settings.insert(kVQProjectScreenplayPath, screenplayPathField_->text());
  // Stored as the words YES and NO, not as a bool, so readers have to compare text.
  settings.insert(kVQProjectFormatNextClip, firstClipCheckbox_->isChecked() ? QStringLiteral("YES")
                                                                            : QStringLiteral("NO"));
  return settings;
}

void VQWelcomeCtrl::initRecentProjects() {
  projectItems_.clear();
  // The items are made anew, so the old choice is dropped with them and the first path becomes the
  // selected one. A selection made before the last hide is not carried over.
  selectedItem_.reset();
  const VQImage thumbnail = VQBundleImages::imageNamed(QStringLiteral("Icon-Button-VQProject-N"));
  const QStringList paths = VQShellDocuments::shared().recentDocumentPaths();
  for (const QString &path : paths) {
    // cleanPath drops a trailing slash, which would otherwise leave the file name empty. Only the
    // last suffix goes: "/work/My.Film.vqproj/" becomes "My.Film".
    auto item = VQProjectItem::itemWithTitle(QFileInfo(QDir::cleanPath(path)).completeBaseName(), QString::number(1), thumbnail,
                                             QUrl::fromLocalFile(path), projectItems_.empty());
    // The callbacks hold a bare this; that works because the shared controller lives for the whole
    // run.
    item->selectionReporter = [this](VQProjectItem *changed) { selectProjectItem(changed); };
    item->launcher = [this](VQProjectItem *launched) { launchProjectItem(launched); };
    if (projectItems_.empty())
      selectedItem_ = item;
    projectItems_.push_back(item);
  }
  // Without a model the items wait in projectItems_, and loadWindow hands them over once it has
  // made one.
  if (!recentProjectsCtrl_)
    return;
  recentProjectsCtrl_->setItems(projectItems_);
  if (!projectItems_.empty()) {
    // Selecting the first tile reports it like a click would.
    const QSignalBlocker quiet(recentProjectsView_->selectionModel());
    // The blocker silences selectionChanged, so the handler from buildRecentTab does not run here.
    // Nothing is lost by that, as selectedItem_ already holds the first item.
    recentProjectsView_->selectionModel()->select(recentProjectsCtrl_->index(0), QItemSelectionModel::ClearAndSelect);
    recentProjectsView_->setCurrentIndex(recentProjectsCtrl_->index(0));
  }
  recentProjectsView_->setVerticalScrollBarPolicy(projectItems_.size() < 9 ? Qt::ScrollBarAsNeeded
                                                                           : Qt::ScrollBarAlwaysOn);
  // loadWindow may have opened this tab before there were any items, which left the button
  // disabled; this sets it right. On the other tab the button is left alone, since creating a
  // project needs no selection.
  if (tabView_ && tabView_->currentWidget() == recentProjectsTab_)
    chooseButton_->setEnabled(!projectItems_.empty() && selectedItem_);
}

// Keeps selectedItem_ and the main button in step with what the items report, in whichever order
// the reports come. Going from A to B, if A reports first, the choice is emptied and the button
// disabled until B reports. If B reports first, it becomes the choice, and A's later report finds
// another item with another URL and changes nothing.
void VQWelcomeCtrl::selectProjectItem(VQProjectItem *item) {
  if (!item)
    return;
  // The report brings a plain pointer, while selectedItem_ shares ownership with the list, so the
  // owning entry has to be found first.
  auto holder = std::find_if(projectItems_.begin(), projectItems_.end(),
                             [item](const auto &candidate) { return candidate.get() == item; });
  if (item->isSelected()) {
    if (holder != projectItems_.end())
      selectedItem_ = *holder;
    chooseButton_->setEnabled(true);
    return;
  }
  if (selectedItem_ && item != selectedItem_.get() && item->url() != selectedItem_->url()) {
    chooseButton_->setEnabled(true);
    return;
  }
  // Reached when the chosen item itself, or one with the same URL, is deselected, and also when
  // nothing was chosen.
  selectedItem_.reset();
  chooseButton_->setEnabled(false);
}

void VQWelcomeCtrl::launchProjectItem(VQProjectItem *item) {
  if (!item)
    return;
  // For an item that is not in the list, row equals the number of items and the selection stays as
  // it is.
  const int row = int(std::find_if(projectItems_.begin(), projectItems_.end(),
                                   [item](const auto &candidate) { return candidate.get() == item; }) -
                      projectItems_.begin());
  if (row < int(projectItems_.size()))
    recentProjectsView_->selectionModel()->select(recentProjectsCtrl_->index(row),
                                                  QItemSelectionModel::ClearAndSelect);
  // Opens selectedItem_ rather than an item passed to it, which is why the launched tile is
  // selected beforehand.
  chooseClicked();
}

void VQWelcomeCtrl::reportError(const QString &message) {
  VQPresenter::shared().displayError(tr("The project could not be opened."), message);
  show(); // nothing else may be showing: the user starts again from here
}

void VQWelcomeCtrl::chooseClicked() {
  loadWindow();
  // Hiding this way does not emit windowClosedByUser: making a choice is not closing. A failure
  // below brings the window back through show.
  hide();
  // The current page decides, not the button's label. The Recent page is finished inside this
  // branch and never reaches the form.
  if (tabView_->currentWidget() == recentProjectsTab_) {
    if (selectedItem_ && selectedItem_->url().isValid()) {
      QString error;
      if (!VQShellDocuments::shared().openProject(selectedItem_->url().toLocalFile(), &error))
        reportError(error);
    }
    return;
  }
  QVariantMap settings = settingsDict();
  const QString title = settings.value(kVQProjectTitle).toString();
  const QString path = settings.value(kVQProjectScreenplayPath).toString();
  QString screenplay;
  // A missing or wrong screenplay does not stop the project: the user is told, screenplay stays
  // empty and the project is created without one. A folder at that path counts as not found.
  if (screenplayStructureButton_->isChecked()) {
    const QFileInfo info(path);
    if (path.isEmpty())
      showUserNotification(tr("No screenplay file specified"), QString());
    else if (!info.exists() || !info.isFile())
      showUserNotification(tr("Screenplay file not found"), path);
    else
      screenplay = path;
  }
  // Replaces the raw text of the field, so a path left there from an earlier choice does not reach
  // a project with another structure.
  settings.insert(kVQProjectScreenplayPath, screenplay);
  // A project made from a screenplay with no name of its own takes the screenplay's.
  const QString name = title == kUntitled && !screenplay.isEmpty() ? VQShellDocuments::shared().proposedProjectName(screenplay) : title;
  // Keeps the title in the settings equal to the name passed along. "Untitled" with a usable
  // screenplay takes the proposed name, while a typed title such as "Pilot" stays, as does
  // "Untitled" without a screenplay.
  if (name != title) settings.insert(kVQProjectTitle, name);
  QString error;
  if (!VQShellDocuments::shared().createProject(settings, screenplay, name, &error)) {
    VQPresenter::shared().displayError(tr("The project could not be created."), error);
    show();
  }
}

// Meant for a screenplay that cannot be used: the fixed last line tells the user which structure
// the project gets instead.
void VQWelcomeCtrl::showUserNotification(const QString &title, const QString &subtitle) {
  VQUserNotifications::deliver({title, subtitle, kDefaultInformative});
}

void VQWelcomeCtrl::closeClicked() {
  // Has to be read before hide, which clears visible_; read afterwards it would always be false
  // and the signal would never go out.
  const bool wasVisible = visible_;
  hide();
  if (wasVisible)
    emit windowClosedByUser();
}

void VQWelcomeCtrl::helpClicked() {
  VQPresenter::shared().openUrl(VQWebSite::page(QStringLiteral("/doc/VelmoraDoc.html"), QStringLiteral("welcome")));
}

// One box drives two stored settings in opposite senses: checked stores true for showing at launch
// and false under kQuitKeepsWindowsKey. Change them together, as the box is loaded from the first
// one only.
void VQWelcomeCtrl::showWelcomeClicked() {
  const bool on = showWelcomeButton_->isChecked();
  VQDefaults::standard().setBool(kShowAtLaunch, on);
  VQDefaults::standard().setBool(kQuitKeepsWindowsKey, !on);
}

void VQWelcomeCtrl::newClicked(QObject *sender) {
  if (sender != nuButton_)
    return;
  tabView_->setCurrentWidget(nuProjectTab_);
  // The click has already toggled the button, so clicking the tab that is showing would leave it
  // unchecked without this.
  setOn(nuButton_, true);
  setOn(recentButton_, false);
  setOn(openButton_, false);
  chooseButton_->setText(tr("Create Project"));
  // Needed when coming from the Recent tab, which disables the button if nothing is selected
  // there.
  chooseButton_->setEnabled(true);
}

void VQWelcomeCtrl::recentClicked(QObject *sender) {
  if (sender != recentButton_)
    return;
  tabView_->setCurrentWidget(recentProjectsTab_);
  setOn(recentButton_, true);
  setOn(nuButton_, false);
  setOn(openButton_, false);
  chooseButton_->setText(tr("Open Project"));
  // While loadWindow runs there are normally no items yet, so the button starts disabled here and
  // initRecentProjects enables it.
  chooseButton_->setEnabled(!projectItems_.empty() && selectedItem_);
}

void VQWelcomeCtrl::openClicked(QObject *sender) {
  if (sender != openButton_)
    return;
  // Open is an action without a page of its own. Its mark is taken off before the panel runs, and
  // the button of the current page keeps its own.
  setOn(openButton_, false);
  openFromPanel(window_);
}

// Does not need the window to exist: hide copes with an unset window_, and after a failure show
// builds it. The window is hidden only once something is chosen, so cancelling the panel leaves it
// as it was.
void VQWelcomeCtrl::openFromPanel(QWidget *parent) {
  VQOpenPanel panel;
  panel.message = tr("Open Project");
  panel.directory = QDir::home().filePath(QStringLiteral("Documents/Velmora"));
  panel.packageTypes = {QStringLiteral("vqproj")};
  const QStringList chosen = VQPresenter::shared().runOpenPanel(panel, parent);
  if (chosen.isEmpty())
    return;
  hide();
  QString error;
  if (!VQShellDocuments::shared().openProject(chosen.first(), &error))
    reportError(error);
}

void VQWelcomeCtrl::firstClipClicked(QObject *sender) {
  if (sender != firstClipCheckbox_)
    return;
  // The box has already changed when clicked arrives, so this is the new state. Taking the format
  // from the first clip leaves nothing to choose here, hence the inversion.
  const bool enabled = !firstClipCheckbox_->isChecked();
  videoFormatCtrl_->setEnabled(enabled);
  frameRatePopUp_->setEnabled(enabled);
  audioPopUp_->setEnabled(enabled);
}

void VQWelcomeCtrl::pathButtonClicked(QObject *sender) {
  if (sender != screenplayPathButton_)
    return;
  VQOpenPanel panel;
  panel.message = tr("Import Fountain Screenplay");
  // Starts from the path already in the field, which is empty the first time.
  panel.directory = screenplayPathField_->text();
  panel.fileTypes = {QStringLiteral("fountain"), QStringLiteral("txt")};
  const QStringList chosen = VQPresenter::shared().runOpenPanel(panel, window_);
  if (chosen.isEmpty())
    return;
  const QString path = chosen.first();
  // The title follows the screenplay only while it is still "Untitled". After a first file has
  // named the project, choosing a second one changes the path but keeps that title.
  if (path != screenplayPathField_->text()) {
    screenplayPathField_->setText(path);
    if (titleField_->text() == kUntitled) titleField_->setText(VQShellDocuments::shared().proposedProjectName(path));
  }
  // Choosing a file implies the screenplay structure, even if another was selected; the button
  // group unchecks that one. A cancelled panel returns earlier and changes neither.
  screenplayStructureButton_->setChecked(true);
}

// Asks for the file at once when there is no path yet. Cancelling leaves the screenplay choice
// checked with an empty path, which chooseClicked answers with a notification.
void VQWelcomeCtrl::structureChanged(QObject *sender) {
  if (sender == screenplayStructureButton_ && screenplayPathField_->text().isEmpty())
    pathButtonClicked(screenplayPathButton_);
}

// True tells the window that the key was used. Return with the main button disabled gives false,
// so the keyboard cannot start what the button would refuse.
bool VQWelcomeCtrl::keyDown(int key) {
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && chooseButton_ && chooseButton_->isEnabled()) {
    chooseClicked();
    return true;
  }
  return false;
}
