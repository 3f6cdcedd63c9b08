/*
 * Hosts the screenplay editor in a window of its own and drives it from File, Edit and Screenplay
 * menus. Construction builds the window, the editor and the menus without a document; setDocument
 * then ties them to a project's library, undo history and change notifications, and can be called
 * again to switch projects or, with null, to detach. The File and Edit menus work out which
 * commands are enabled as they open. Undo and redo always go through the text editor. The window
 * reports showing and closing through two hooks that the controller fills in.
 */
#include "screenplay_editor/VQScreenplayEditorWindowController.h"

#include "document/VQDocument.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "kit/VQUndoManager.h"
#include "screenplay_editor/VQScreenplayEditorMenus.h"
#include "screenplay_editor/VQScreenplayShotEditorViewController.h"
#include "screenplay_editor/VQScreenplayTextEditorViewController.h"
#include "screenplay_editor/VQScreenplayTextView.h"
#include "story/VQStory.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

// The hook runs before the base class handles the event, so the editing session ends while the
// window is still open. An unset hook is skipped.
void VQScreenplayEditorWindow::closeEvent(QCloseEvent *event) {
  if (windowWillClose) windowWillClose();
  QWidget::closeEvent(event);
}

// Qt also sends show events when a minimised window is restored, so the hook must be harmless to
// repeat.
void VQScreenplayEditorWindow::showEvent(QShowEvent *event) {
  if (windowWillShow) windowWillShow();
  QWidget::showEvent(event);
}

// The window is a member and the view controller a QObject child, so on destruction the window and
// the widgets inside it go before the view controller.
VQScreenplayEditorWindowController::VQScreenplayEditorWindowController()
    : window_(std::make_unique<VQScreenplayEditorWindow>()), viewController_(new VQScreenplayEditorViewController(this)) {
  window_->setWindowTitle(QStringLiteral("Screenplay Editor"));
  window_->resize(1100, 860);
  windowDidLoad();
}

VQScreenplayEditorWindowController::~VQScreenplayEditorWindowController() {
  VQNotificationCenter::defaultCenter().removeObserver(this);
}

// The Edit menu reads the text editor and its text view while it is being built, so both must
// exist by then.
void VQScreenplayEditorWindowController::windowDidLoad() {
  auto *layout = new QVBoxLayout(window_.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(viewController_->view());
  auto *menuBar = new QMenuBar(window_.get());
  layout->setMenuBar(menuBar);
  buildFileMenu(menuBar);
  buildEditMenu(menuBar);
  VQAddScreenplayCommands(menuBar->addMenu(tr("Screenplay")), viewController_, true);
  window_->windowWillClose = [this] { windowWillClose(); };
  // A window opened on nothing shows the most recent screenplay.
  window_->windowWillShow = [this] {
    // A root already chosen is kept when the window is shown again, and without a library there is
    // nothing to look up.
    if (!viewController_->root() && viewController_->library())
      viewController_->setRepresentedObject(VQVariantFromObject(viewController_->previousSelectedShow()));
  };
  // The window is the connection's context, so the connection ends with it and a late title change
  // can't reach a deleted window.
  connect(viewController_, &VQViewController::titleChanged, window_.get(), [this](const QString &title) {
    window_->setWindowTitle(title.isEmpty() ? QStringLiteral("Screenplay Editor") : title);
  });
}

void VQScreenplayEditorWindowController::buildFileMenu(QMenuBar *bar) {
  QMenu *file = bar->addMenu(tr("&File"));
  printAction_ = file->addAction(tr("Print…"), this, [this] { viewController_->printScreenplay(this); });
  printAction_->setShortcut(QKeySequence::Print);
  // The key works only while this window is active, leaving other windows free to use the same
  // one.
  printAction_->setShortcutContext(Qt::WindowShortcut);
  exportAction_ = file->addAction(tr("Export…"), this, [this] { viewController_->exportScreenplay(this); });
  connect(file, &QMenu::aboutToShow, this, [this] {
    printAction_->setEnabled(viewController_->validateMenuItem(QStringLiteral("printScreenplay:")));
    exportAction_->setEnabled(viewController_->validateMenuItem(QStringLiteral("exportScreenplay:")));
  });
}

void VQScreenplayEditorWindowController::buildEditMenu(QMenuBar *bar) {
  QMenu *edit = bar->addMenu(tr("&Edit"));
  VQScreenplayTextEditorViewController *text = viewController_->textEditorViewController();
  VQScreenplayTextView *view = text->textView();
  auto add = [this, edit](const QString &title, QKeySequence::StandardKey key, auto run) {
    QAction *item = edit->addAction(title, this, run);
    item->setShortcut(key);
    item->setShortcutContext(Qt::WindowShortcut);
    return item;
  };
  // The editing commands act on a field being edited (a row's name), else on the text.
  auto field = [] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()); };
  undoAction_ = add(tr("Undo"), QKeySequence::Undo, [this] { undo(); });
  redoAction_ = add(tr("Redo"), QKeySequence::Redo, [this] { redo(); });
  edit->addSeparator();
  // Focus is looked up each time the command runs: while a row's name is being edited Cut takes
  // from that name, otherwise from the screenplay text.
  cutAction_ = add(tr("Cut"), QKeySequence::Cut, [view, field] { field() ? field()->cut() : view->cutText(); });
  copyAction_ = add(tr("Copy"), QKeySequence::Copy, [view, field] { field() ? field()->copy() : view->copy(); });
  pasteAction_ = add(tr("Paste"), QKeySequence::Paste, [view, field] { field() ? field()->paste() : view->paste(); });
  selectAllAction_ =
      add(tr("Select All"), QKeySequence::SelectAll, [view, field] { field() ? field()->selectAll() : view->selectAll(); });
  edit->addSeparator();
  // The find bar belongs to the text editor, so that mode has to be showing first.
  findAction_ = add(tr("Find…"), QKeySequence::Find, [this, text] {
    viewController_->switchEditMode(VQScreenplayEditorViewController::TextMode);
    text->showFindBar();
  });
  connect(edit, &QMenu::aboutToShow, this, &VQScreenplayEditorWindowController::validateEditMenu);
  // Closed, the items take their keys again; each command checks for itself.
  connect(edit, &QMenu::aboutToHide, this, [edit] {
    // A disabled action ignores its shortcut. Without this, Paste greyed out over an empty
    // clipboard would stay dead after text was copied, until the menu was opened again.
    for (QAction *item : edit->actions()) item->setEnabled(true);
  });
}

void VQScreenplayEditorWindowController::validateEditMenu() {
  VQScreenplayTextEditorViewController *text = viewController_->textEditorViewController();
  VQScreenplayTextView *view = text->textView();
  // Without a document the text editor's own history is used.
  VQUndoManager *history = document_ ? document_->undoManager() : text->undoManager();
  // Text still waiting for conversion counts as undoable, even when the history holds no step yet.
  undoAction_->setEnabled(history->canUndo() || text->hasPendingConversion());
  redoAction_->setEnabled(history->canRedo());
  undoAction_->setText(history->undoMenuItemTitle());
  redoAction_->setText(history->redoMenuItemTitle());
  const auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
  const bool selection = field ? field->hasSelectedText() : view->textCursor().hasSelection();
  const bool editable = field ? !field->isReadOnly() : !view->isReadOnly();
  // With text selected in a read-only field, Copy is enabled but Cut and Paste are not.
  cutAction_->setEnabled(selection && editable);
  copyAction_->setEnabled(selection);
  pasteAction_->setEnabled(editable && QGuiApplication::clipboard()->mimeData() &&
                           QGuiApplication::clipboard()->mimeData()->hasText());
  selectAllAction_->setEnabled(true);
  findAction_->setEnabled(viewController_->root() != nullptr);
}

void VQScreenplayEditorWindowController::setDocument(VQDocument *document) {
  auto &center = VQNotificationCenter::defaultCenter();
  // The observers are registered per document, so they must go while document_ still names the old
  // one. This also keeps a repeated call with the same document from handling each change twice.
  if (document_) {
    center.removeObserver(document_, VQAssetDidChangeNotification, viewController_);
    center.removeObserver(document_, VQMultipleAssetsDidChangeNotification, viewController_);
  }
  document_ = document;
  viewController_->setDocument(document);
  viewController_->textEditorViewController()->setUndoManager(document ? document->undoManager() : nullptr);
  if (!document) return;
  VQDocument *doc = document;
  center.addObserver(doc, VQAssetDidChangeNotification, viewController_,
                     [doc](const VQNotification &note) { doc->assetDidChange(note); });
  center.addObserver(doc, VQMultipleAssetsDidChangeNotification, viewController_,
                     [doc](const VQNotification &note) { doc->multipleAssetsDidChange(note); });
  // The callback reads document_ when it runs, so it acts on the current document and does nothing
  // when there is none.
  viewController_->textEditorViewController()->removeNamedTags = [this](const QStringList &names) {
    if (document_) document_->removeNamedTags(names);
  };
  viewController_->shotEditorViewController()->unLinkTags = [this](const QStringList &names) {
    if (!document_) return;
    QList<VQTagNodePtr> tags;
    // Names without a cached tag are dropped: of three names with one unknown, two tags are
    // unlinked.
    for (const QString &name : names)
      if (const VQTagNodePtr tag = document_->story()->cachedTagWithName(name)) tags << tag;
    document_->unLinkTags(tags);
  };
  // The library comes last, so the editor already has its document, undo history and observers
  // when content arrives.
  viewController_->setLibrary(vq_query<zi_library>(doc->currentLibraryObject() ? doc->currentLibraryObject()->base() : nullptr));
}


void VQScreenplayEditorWindowController::showWindow() {
  window_->show();
  window_->raise();
  window_->activateWindow();
}

// One history for the project: the typing's steps and every other change.
void VQScreenplayEditorWindowController::undo() { viewController_->textEditorViewController()->undo(); }

void VQScreenplayEditorWindowController::redo() { viewController_->textEditorViewController()->redo(); }

// The session ends before the notification goes out, so listeners find the editing already
// finished.
void VQScreenplayEditorWindowController::windowWillClose() {
  viewController_->textEditorViewController()->endEditingSession();
  // The centre bar's screenplay toggle follows the window.
  VQNotificationCenter::defaultCenter().post(VQScreenplayEditorWindowWillCloseNotification);
}
