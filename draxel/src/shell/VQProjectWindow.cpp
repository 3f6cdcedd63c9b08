#include "shell/VQProjectWindow.h"

#include "kit/VQDefaults.h"
#include "kit/VQDocumentRegistry.h"
#include "kit/VQUndoManager.h"
#include "shell/VQAboutPanelController.h"
#include "shell/VQAppDelegate.h"
#include "shell/VQProjectWindowDocument.h"
#include "shell/VQWelcomeCtrl.h"
#include "theme/VQColorAdditions.h"
#include "ui/VQPlaceholderLabel.h"
#include "ui/VQSplitView.h"
#include "ui/VQTabView.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextEdit>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QBoxLayout>
#include <QVBoxLayout>

namespace {
// These serve as object names and as part of the defaults keys, so renaming one loses the splitter
// positions saved under it.
const QString kTopSplit = QStringLiteral("topSplit");
const QString kMainSplit = QStringLiteral("mainSplit");

// A pane that is not built yet: a dark area with its name.
QWidget *standInPane(const QString &name, const QColor &background, QWidget *parent) {
  QLabel *pane = VQMakePlaceholderLabel(name, parent);
  pane->setObjectName(name);
  // Lets the pane receive clicks itself instead of passing them to the widget behind it.
  pane->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  // The palette colour set below is painted only when the widget fills its own background.
  pane->setAutoFillBackground(true);
  QPalette palette = pane->palette();
  palette.setColor(QPalette::Window, background);
  pane->setPalette(palette);
  pane->setMinimumSize(120, 80);
  return pane;
}

// Carries no project path, so all project windows share one stored state per splitter: "topSplit"
// is kept under "VQSplitView topSplit".
QString splitKey(const QString &name) { return QStringLiteral("VQSplitView %1").arg(name); }

// One entry per project package, by its full path.
QString frameKey(const QString &packagePath) {
  // Making the path absolute gives a relative and a full spelling of the same package one entry.
  // Symbolic links are not resolved, so a package opened through a link has an entry of its own.
  return QStringLiteral("VQProjectWindowFrame %1").arg(QFileInfo(packagePath).absoluteFilePath());
}
} // namespace

// The order matters: buildPanes() creates commands_, which validating the menus needs, and both
// splitters, which restoreSplitState() needs.
VQProjectWindow::VQProjectWindow(VQProjectWindowDocument *document, const VQProjectWindowPanes &panes,
                                 QWidget *parent)
    : QMainWindow(parent), document_(document) {
  setObjectName(QStringLiteral("VQDocument"));
  // The object outlives its closing, so windowClosed() can be handled and the window shown again;
  // deleting it is left to its owner.
  setAttribute(Qt::WA_DeleteOnClose, false);
  buildPanes(panes);
  buildMenus();
  if (document_ && document_->documentObject())
    VQDocumentRegistry::registerWindow(this, document_->documentObject());
  // The default size, which stands when restoreFrame() finds no stored frame.
  resize(1280, 800);
  restoreFrame();
  restoreSplitState();
  synchronizeWindowTitleWithDocumentName();
  // The modified flag follows the undo manager's change count; Qt shows it at the "[*]" that
  // synchronizeWindowTitleWithDocumentName() puts in the title.
  if (VQUndoManager *undo = document_ ? document_->undoManager() : nullptr)
    connect(undo, &VQUndoManager::changeCountChanged, this,
            [this] { setWindowModified(document_->hasUnsavedChanges()); });
}

// The screenplay window is top-level and not a child of this one, so Qt does not delete it along
// with the window.
VQProjectWindow::~VQProjectWindow() {
  VQDocumentRegistry::unregisterWindow(this);
  if (ownsScreenplayWindow_) delete screenplayWindow_;
}

void VQProjectWindow::setScreenplayWindow(QWidget *window) {
  if (!window || window == screenplayWindow_) return;
  if (ownsScreenplayWindow_) delete screenplayWindow_;
  screenplayWindow_ = window;
  ownsScreenplayWindow_ = false;
  // commands_ was given its own pointer to the old window in buildPanes() and must be told of the
  // change.
  if (commands_) commands_->setScreenplayWindow(window);
}

void VQProjectWindow::buildPanes(const VQProjectWindowPanes &panes) {
  auto *central = new QWidget(this);
  auto *layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  splitView_ = new VQSplitView(Qt::Vertical, central);
  splitView_->setObjectName(kMainSplit);
  topView_ = new VQSplitView(Qt::Horizontal, splitView_);
  topView_->setObjectName(kTopSplit);
  libraryView_ = panes.library;
  if (!libraryView_ && document_)
    libraryView_ = document_->makeLibraryView(topView_);
  if (!libraryView_)
    libraryView_ = standInPane(tr("Library"), VQAdditionsQuestionable::VQModalBG(), topView_);
  libraryView_->setObjectName(QStringLiteral("libraryView"));
  playerView_ = panes.player ? panes.player : standInPane(tr("Viewer"), Qt::black, topView_);
  playerView_->setObjectName(QStringLiteral("playerView"));
  inspectorView_ =
      panes.inspector ? panes.inspector : standInPane(tr("Inspector"), VQAdditionsQuestionable::VQModalBG(), topView_);
  inspectorView_->setObjectName(QStringLiteral("inspectorView"));
  topView_->addWidget(libraryView_);
  topView_->addWidget(playerView_);
  topView_->addWidget(inspectorView_);
  // The widths add up to 1280, the default window width, and the heights 460 and 340 further down
  // to its 800. A stored splitter state replaces them later in the constructor.
  topView_->setSizes({360, 560, 360});

  auto *lower = new QWidget(splitView_);
  auto *lowerLayout = new QVBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  lowerLayout->setSpacing(0);
  centerbarView_ = new QWidget(lower);
  centerbarView_->setObjectName(QStringLiteral("centerbarView"));
  auto *barLayout = new QVBoxLayout(centerbarView_);
  barLayout->setContentsMargins(0, 0, 0, 0);
  centerBarViewController_ = VQCenterBarViewController::createController(centerbarView_);
  centerBarViewController_->setPaneCommands(this);
  barLayout->addWidget(centerBarViewController_->view());
  if (panes.timecodeDisplay) {
    // The supplied display goes first in the bar's read-out. The cast gives null for a layout that
    // is not a box layout, and nothing is inserted then.
    if (auto *readOut = qobject_cast<QBoxLayout *>(centerBarViewController_->centerBar()->timecodeDisplay()->layout()))
      readOut->insertWidget(0, panes.timecodeDisplay);
  }
  timelineTabView_ = panes.timelineTabView ? panes.timelineTabView : new VQTabView(lower);
  // Also applies to a tab view that was passed in: it becomes a child of the lower part and is
  // deleted with it.
  timelineTabView_->setParent(lower);
  timelineTabView_->setObjectName(QStringLiteral("timelineTabView"));
  timelineTabView_->setMinimumHeight(120);
  lowerLayout->addWidget(centerbarView_);
  // The stretch of 1 gives spare height to the timeline, while the centre bar has none.
  lowerLayout->addWidget(timelineTabView_, 1);
  splitView_->addWidget(topView_);
  splitView_->addWidget(lower);
  splitView_->setSizes({460, 340});
  layout->addWidget(splitView_);
  setCentralWidget(central);

  // The screenplay editor is its own window; a stand-in until it is built.
  screenplayWindow_ = standInPane(tr("Screenplay Editor"), VQAdditionsQuestionable::VQModalBG(), nullptr);
  screenplayWindow_->setWindowTitle(tr("Screenplay Editor"));
  screenplayWindow_->resize(640, 800);

  // Filled last because commands_ receives plain pointers to the panes, which must be the final
  // ones by now.
  VQProjectPanes commandPanes;
  commandPanes.inspectorView = inspectorView_;
  commandPanes.libraryView = libraryView_;
  commandPanes.playerView = playerView_;
  commandPanes.timelineTabView = timelineTabView_;
  commandPanes.projectWindow = this;
  commandPanes.screenplayWindow = screenplayWindow_;
  commands_ = new VQDocumentMenuCommands(commandPanes, document_, this);
}

// Makes a menu item and ties it to runCommand(). The action string is read from the item when it
// is triggered, not captured here, so a string changed later takes effect. The item also joins
// commandActions_, which is what validateMenus() and menuAction() search; an item added to a menu
// in another way would be neither refreshed nor found.
QAction *VQProjectWindow::addCommand(QMenu *menu, const QString &title, const QString &action,
                                        const QKeySequence &shortcut) {
  QAction *item = menu->addAction(title);
  VQDocumentMenuCommands::setActionOf(item, action);
  // An empty sequence, the case for items without a key, leaves the item with no shortcut.
  if (!shortcut.isEmpty())
    item->setShortcut(shortcut);
  connect(item, &QAction::triggered, this, [this, item] { runCommand(VQDocumentMenuCommands::actionOf(item), item); });
  commandActions_ << item;
  return item;
}

// An action string must match one that commands_ or runCommand() knows, letter for letter and with
// its colon. An unknown one is not reported: runCommand() falls through its chain and does
// nothing.
void VQProjectWindow::buildMenus() {
  QMenuBar *bar = menuBar();
  QMenu *app = bar->addMenu(tr("Velmora"));
  addCommand(app, tr("About Velmora"), QStringLiteral("orderFrontCustomAboutPanel:"));
  addCommand(app, tr("Preferences…"), QStringLiteral("showPreferences:"), QKeySequence::Preferences);
  app->addSeparator();
  addCommand(app, tr("Quit Velmora"), QStringLiteral("terminate:"), QKeySequence::Quit);

  QMenu *file = bar->addMenu(tr("File"));
  addCommand(file, tr("New Project…"), QStringLiteral("showWelcomeWindow:"), QKeySequence::New);
  addCommand(file, tr("Open…"), QStringLiteral("openDocument:"), QKeySequence::Open);
  file->addSeparator();
  addCommand(file, tr("Close"), QStringLiteral("performClose:"), QKeySequence::Close);
  addCommand(file, tr("Save"), QStringLiteral("saveDocument:"), QKeySequence::Save);
  file->addSeparator();
  addCommand(file, tr("Import…"), QStringLiteral("importMedia:"), QKeySequence(Qt::CTRL | Qt::Key_I));
  file->addSeparator();
  addCommand(file, tr("Project Settings…"), QStringLiteral("showProjectSettings:"));
  addCommand(file, tr("Reconnect Media…"), QStringLiteral("reconnectMedia:"));
  file->addSeparator();
  addCommand(file, tr("Export…"), QStringLiteral("exportSelection:"), QKeySequence(Qt::CTRL | Qt::Key_E));

  QMenu *edit = bar->addMenu(tr("Edit"));
  addCommand(edit, tr("Undo"), QStringLiteral("undo:"), QKeySequence::Undo);
  addCommand(edit, tr("Redo"), QStringLiteral("redo:"), QKeySequence::Redo);

  QMenu *view = bar->addMenu(tr("View"));
  // Ctrl+1 to Ctrl+5 add story nodes in the library; the panes take Ctrl+Alt.
  addCommand(view, tr("Hide Library"), QStringLiteral("hideLibrary:"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1));
  addCommand(view, tr("Hide Player"), QStringLiteral("hidePlayer:"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_2));
  addCommand(view, tr("Hide Inspector"), QStringLiteral("hideInspector:"),
             QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_3));
  addCommand(view, tr("Hide Timeline"), QStringLiteral("hideTimeline:"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_4));
  addCommand(view, tr("Show Screenplay Editor"), QStringLiteral("showScreenplayEditor:"),
             QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_5));
  addCommand(view, tr("Hide Project Editor"), QStringLiteral("hideProjectEditor:"));
  view->addSeparator();
  addCommand(view, tr("Restore Default Layout"), QStringLiteral("restoreDefaultLayout:"));

  QMenu *timeline = bar->addMenu(tr("Timeline"));
  const auto toggle = [](QAction *item) { item->setCheckable(true); };
  // Qt flips a checkable item before it emits triggered(), so runCommand() passes on an item that
  // already shows its new state.
  toggle(addCommand(timeline, tr("Enable Razor"), QStringLiteral("enableRazorMode:"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)));
  toggle(addCommand(timeline, tr("Enable Scrubbing"), QStringLiteral("enableScrubbing:"),
                    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
  timeline->addSeparator();
  addCommand(timeline, tr("Zoom In"), QStringLiteral("zoomIn:"), QKeySequence(Qt::CTRL | Qt::Key_Equal));
  addCommand(timeline, tr("Zoom Out"), QStringLiteral("zoomOut:"), QKeySequence(Qt::CTRL | Qt::Key_Minus));
  addCommand(timeline, tr("Zoom to Fit"), QStringLiteral("zoomToFit:"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
  timeline->addSeparator();
  addCommand(timeline, tr("Back"), QStringLiteral("navigationGoPrevious:"), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
  addCommand(timeline, tr("Forward"), QStringLiteral("navigationGoNext:"), QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
  timeline->addSeparator();
  // The panel items say what they will do; the modes above carry a check mark.
  addCommand(timeline, tr("Hide Tabs"), QStringLiteral("hideTabs:"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
  addCommand(timeline, tr("Hide Parent Bar"), QStringLiteral("hideParentBar:"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));

  QMenu *play = bar->addMenu(tr("Playback"));
  // Space, Home, End and the arrows are shortcuts without a modifier and would take these keys
  // from fields and lists in the window; event() holds them back while such a widget has the
  // focus.
  addCommand(play, tr("Play"), QStringLiteral("togglePlayback:"), QKeySequence(Qt::Key_Space));
  play->addSeparator();
  addCommand(play, tr("Go to Beginning"), QStringLiteral("gotoBgn:"), QKeySequence(Qt::Key_Home));
  addCommand(play, tr("Go to End"), QStringLiteral("gotoEnd:"), QKeySequence(Qt::Key_End));
  // Up goes on to the next edit and Down back, as the arrows do in the timeline.
  addCommand(play, tr("Previous Edit"), QStringLiteral("gotoPreviousPOI:"), QKeySequence(Qt::Key_Down));
  addCommand(play, tr("Next Edit"), QStringLiteral("gotoNextPOI:"), QKeySequence(Qt::Key_Up));
  addCommand(play, tr("Step Backward"), QStringLiteral("stepBackward:"), QKeySequence(Qt::Key_Left));
  addCommand(play, tr("Step Forward"), QStringLiteral("stepForward:"), QKeySequence(Qt::Key_Right));

  QMenu *help = bar->addMenu(tr("Help"));
  addCommand(help, tr("Velmora User Guide"), QStringLiteral("userGuide:"), QKeySequence::HelpContents);
  addCommand(help, tr("Email Support"), QStringLiteral("emailSupport:"));
  addCommand(help, tr("Release Notes"), QStringLiteral("releaseNotes:"));

  for (QMenu *menu : {app, file, edit, view, timeline, play, help})
    connect(menu, &QMenu::aboutToShow, this, &VQProjectWindow::validateMenus);
}

// Matches the whole string, so "undo:" finds the item and "undo" gives null. With duplicates the
// item added first wins.
QAction *VQProjectWindow::menuAction(const QString &action) const {
  for (QAction *item : commandActions_)
    if (VQDocumentMenuCommands::actionOf(item) == action)
      return item;
  return nullptr;
}

// Undo and Redo are set here because their state and title come from the document's undo manager;
// without one they are disabled and keep a plain title. The other items are left to commands_.
void VQProjectWindow::validateMenus() {
  VQUndoManager *undo = document_ ? document_->undoManager() : nullptr;
  for (QAction *item : commandActions_) {
    const QString action = VQDocumentMenuCommands::actionOf(item);
    if (action == QLatin1String("undo:")) {
      item->setEnabled(undo && undo->canUndo());
      item->setText(undo ? undo->undoMenuItemTitle() : tr("Undo"));
    } else if (action == QLatin1String("redo:")) {
      item->setEnabled(undo && undo->canRedo());
      item->setText(undo ? undo->redoMenuItemTitle() : tr("Redo"));
    } else
      commands_->validateMenuItem(item);
  }
}

bool VQProjectWindow::event(QEvent *event) {
  // Qt sends this event before it looks for a matching shortcut. Accepting it makes the key an
  // ordinary key press for the focused widget; otherwise the search for a shortcut goes on.
  if (event->type() == QEvent::ShortcutOverride) {
    // The key stays with a focused list or field outside the timeline that
    // moves or edits with it; accepting the override says so.
    if (focusedWidgetUsesKey(*static_cast<QKeyEvent *>(event))) {
      event->accept();
      return true;
    }
    // Shortcuts fire only for enabled items: bring them up to date first.
    validateMenus();
  }
  if (event->type() == QEvent::Show && !frameRestoredWhenShown_) {
    // A window manager places a new window as it likes: the kept frame is
    // applied again once the window is on screen.
    frameRestoredWhenShown_ = true;
    // The zero timer runs once control is back in the event loop, after this show event has been
    // handled. The flag limits this to the first show, so a window that is hidden and shown again
    // stays where the user left it.
    QTimer::singleShot(0, this, [this] { restoreFrame(); });
  }
  return QMainWindow::event(event);
}

// Tells whether a plain movement key belongs to the focused widget rather than to the Playback
// menu. Left in a line edit outside the timeline gives true and moves the cursor; Space with the
// timeline focused gives false and reaches Play.
bool VQProjectWindow::focusedWidgetUsesKey(const QKeyEvent &key) const {
  static const QSet<int> kMovementKeys{Qt::Key_Up,   Qt::Key_Down,   Qt::Key_Left,    Qt::Key_Right,
                                       Qt::Key_Home, Qt::Key_End,    Qt::Key_PageUp,  Qt::Key_PageDown,
                                       Qt::Key_Space};
  // Shift is not in the mask, so Shift+Left still extends a selection in a text field. With Ctrl,
  // Alt or Meta held the key is left to the shortcuts.
  if (!kMovementKeys.contains(key.key()) || (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
    return false;
  QWidget *focus = QApplication::focusWidget();
  // Focus in another window, such as the screenplay editor, does not count here.
  if (!focus || focus->window() != this)
    return false;
  // A focused timeline moves its own playhead with the arrows; Home, End and
  // Space go to the Playback menu.
  if (timelineTabView_ && timelineTabView_->isAncestorOf(focus))
    return key.key() == Qt::Key_Left || key.key() == Qt::Key_Right || key.key() == Qt::Key_Up ||
           key.key() == Qt::Key_Down;
  // A widget of another kind does not claim the key: with a push button focused, Space goes to the
  // Play shortcut and does not press the button.
  return qobject_cast<QAbstractItemView *>(focus) || qobject_cast<QLineEdit *>(focus) ||
         qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus) ||
         qobject_cast<QAbstractSpinBox *>(focus) || qobject_cast<QComboBox *>(focus) ||
         qobject_cast<QAbstractSlider *>(focus);
}

// Whatever commands_ accepts ends here, so a branch below runs only for an action it declines. A
// branch whose document or undo manager is missing does nothing.
void VQProjectWindow::runCommand(const QString &action, QObject *sender) {
  if (commands_->perform(action, sender))
    return;
  VQUndoManager *undo = document_ ? document_->undoManager() : nullptr;
  // Undo and redo are checked again at this point, so the call does not depend on how recently the
  // menu items were refreshed.
  if (action == QLatin1String("undo:") && undo && undo->canUndo())
    undo->undo();
  else if (action == QLatin1String("redo:") && undo && undo->canRedo())
    undo->redo();
  else if (action == QLatin1String("saveDocument:") && document_)
    document_->saveDocument();
  else if (action == QLatin1String("performClose:"))
    close();
  else if (action == QLatin1String("showProjectSettings:") && document_)
    document_->showProjectSettings();
  else if (action == QLatin1String("showPreferences:") && document_)
    document_->showPreferences();
  else if (action == QLatin1String("showWelcomeWindow:"))
    VQWelcomeCtrl::sharedWelcomeCtrl().show();
  else if (action == QLatin1String("openDocument:"))
    VQWelcomeCtrl::sharedWelcomeCtrl().openFromPanel(this);
  else if (action == QLatin1String("orderFrontCustomAboutPanel:"))
    VQAboutPanelController::sharedInstance().showPanel();
  else if (action == QLatin1String("terminate:") && VQAppDelegate::current())
    // After the menu has closed: the quit may ask about untitled projects.
    QTimer::singleShot(0, VQAppDelegate::current(), &VQAppDelegate::quit);
}

// Goes to commands_ alone and drops its answer: an action that only runCommand() handles has no
// effect through here.
void VQProjectWindow::performPaneCommand(const QString &action, QObject *sender) {
  commands_->perform(action, sender);
}

void VQProjectWindow::synchronizeWindowTitleWithDocumentName() {
  if (!document_)
    return;
  // Drops the directory and the last suffix, so "/p/My.Film.ext" gives "My.Film[*]". Qt hides the
  // "[*]" until the window is marked modified.
  setWindowTitle(QFileInfo(document_->displayName()).completeBaseName() + QStringLiteral("[*]"));
}

// As the keys are shared, the project window closed last decides the positions the next one opens
// with.
void VQProjectWindow::saveSplitState() const {
  VQDefaults::standard().setObject(splitKey(kTopSplit), topView_->saveState());
  VQDefaults::standard().setObject(splitKey(kMainSplit), splitView_->saveState());
}

// An invalid value means nothing was stored, and the sizes set in buildPanes() stay.
void VQProjectWindow::restoreSplitState() {
  const QVariant top = VQDefaults::standard().objectForKey(splitKey(kTopSplit));
  const QVariant main = VQDefaults::standard().objectForKey(splitKey(kMainSplit));
  if (top.isValid())
    topView_->restoreState(top.toByteArray());
  if (main.isValid())
    splitView_->restoreState(main.toByteArray());
}

// A document without a package path has no key to store under, so its frame is not kept.
void VQProjectWindow::saveFrame() const {
  const QString path = document_ ? document_->packagePath() : QString();
  if (!path.isEmpty())
    VQDefaults::standard().setObject(frameKey(path), saveGeometry());
}

// Runs in the constructor and again after the first show, so it must stay harmless to repeat.
// Without a path or a stored frame the window is left as it is.
void VQProjectWindow::restoreFrame() {
  const QString path = document_ ? document_->packagePath() : QString();
  const QVariant frame = path.isEmpty() ? QVariant() : VQDefaults::standard().objectForKey(frameKey(path));
  if (frame.isValid())
    restoreGeometry(frame.toByteArray());
}

// For a close the document has already decided on: the flag makes closeEvent() skip
// closeDocument(). close() delivers the event before it returns, so the flag covers just this one.
// windowClosed() is emitted inside that call, so a slot must not delete the window at once,
// because closing_ is still written afterwards; deleteLater() leaves time for that.
void VQProjectWindow::closeForDocument() {
  closing_ = true;
  close();
  closing_ = false;
}

// A false from closeDocument() keeps the window open, and nothing has been stored or hidden by
// then.
void VQProjectWindow::closeEvent(QCloseEvent *event) {
  if (!closing_ && document_ && !document_->closeDocument()) {
    event->ignore();
    return;
  }
  // Stored while the window is still on screen, before the accepted event lets Qt hide it.
  saveFrame();
  saveSplitState();
  // Being a top-level window, the editor would otherwise stay on screen after its project has
  // closed.
  if (screenplayWindow_)
    screenplayWindow_->hide();
  event->accept();
  QMainWindow::closeEvent(event);
  // Comes last, so a listener finds the layout already stored and the editor hidden.
  emit windowClosed();
}
