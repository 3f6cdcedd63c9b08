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
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

void VQScreenplayEditorWindow::closeEvent(QCloseEvent *event) {
  if (windowWillClose) windowWillClose();
  QWidget::closeEvent(event);
}

void VQScreenplayEditorWindow::showEvent(QShowEvent *event) {
  if (windowWillShow) windowWillShow();
  QWidget::showEvent(event);
}

VQScreenplayEditorWindowController::VQScreenplayEditorWindowController()
    : window_(std::make_unique<VQScreenplayEditorWindow>()), viewController_(new VQScreenplayEditorViewController(this)) {
  window_->setWindowTitle(QStringLiteral("Screenplay Editor"));
  window_->resize(1100, 860);
  windowDidLoad();
}

VQScreenplayEditorWindowController::~VQScreenplayEditorWindowController() {
  VQNotificationCenter::defaultCenter().removeObserver(this);
}

void VQScreenplayEditorWindowController::windowDidLoad() {
  auto *layout = new QVBoxLayout(window_.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(viewController_->view());
  auto *menuBar = new QMenuBar(window_.get());
  layout->setMenuBar(menuBar);
  buildFileMenu(menuBar);
  VQAddScreenplayCommands(menuBar->addMenu(tr("Screenplay")), viewController_, true);
  window_->windowWillClose = [this] { windowWillClose(); };
  // A window opened on nothing shows the most recent screenplay.
  window_->windowWillShow = [this] {
    if (!viewController_->root() && viewController_->library())
      viewController_->setRepresentedObject(VQVariantFromObject(viewController_->previousSelectedShow()));
  };
  // The project window's Undo is bound to that window; this one has its own.
  auto *undo = new QAction(window_.get());
  undo->setShortcut(QKeySequence::Undo);
  undo->setShortcutContext(Qt::WindowShortcut);
  connect(undo, &QAction::triggered, this, &VQScreenplayEditorWindowController::undo);
  auto *redo = new QAction(window_.get());
  redo->setShortcut(QKeySequence::Redo);
  redo->setShortcutContext(Qt::WindowShortcut);
  connect(redo, &QAction::triggered, this, &VQScreenplayEditorWindowController::redo);
  window_->addActions({undo, redo});
  connect(viewController_, &VQViewController::titleChanged, window_.get(), [this](const QString &title) {
    window_->setWindowTitle(title.isEmpty() ? QStringLiteral("Screenplay Editor") : title);
  });
}

void VQScreenplayEditorWindowController::buildFileMenu(QMenuBar *bar) {
  QMenu *file = bar->addMenu(tr("&File"));
  printAction_ = file->addAction(tr("Print…"), this, [this] { viewController_->printScreenplay(this); });
  printAction_->setShortcut(QKeySequence::Print);
  printAction_->setShortcutContext(Qt::WindowShortcut);
  exportAction_ = file->addAction(tr("Export…"), this, [this] { viewController_->exportScreenplay(this); });
  connect(file, &QMenu::aboutToShow, this, [this] {
    printAction_->setEnabled(viewController_->validateMenuItem(QStringLiteral("printScreenplay:")));
    exportAction_->setEnabled(viewController_->validateMenuItem(QStringLiteral("exportScreenplay:")));
  });
}

void VQScreenplayEditorWindowController::setDocument(VQDocument *document) {
  auto &center = VQNotificationCenter::defaultCenter();
  if (document_) {
    center.removeObserver(document_, VQAssetDidChangeNotification, viewController_);
    center.removeObserver(document_, VQMultipleAssetsDidChangeNotification, viewController_);
  }
  document_ = document;
  viewController_->setDocument(document);
  if (!document) return;
  VQDocument *doc = document;
  center.addObserver(doc, VQAssetDidChangeNotification, viewController_,
                     [doc](const VQNotification &note) { doc->assetDidChange(note); });
  center.addObserver(doc, VQMultipleAssetsDidChangeNotification, viewController_,
                     [doc](const VQNotification &note) { doc->multipleAssetsDidChange(note); });
  viewController_->textEditorViewController()->removeNamedTags = [this](const QStringList &names) {
    if (document_) document_->removeNamedTags(names);
  };
  viewController_->shotEditorViewController()->unLinkTags = [this](const QStringList &names) {
    if (!document_) return;
    QList<VQTagNodePtr> tags;
    for (const QString &name : names)
      if (const VQTagNodePtr tag = document_->story()->cachedTagWithName(name)) tags << tag;
    document_->unLinkTags(tags);
  };
  viewController_->setLibrary(vq_query<zi_library>(doc->currentLibraryObject() ? doc->currentLibraryObject()->base() : nullptr));
}


void VQScreenplayEditorWindowController::showWindow() {
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void VQScreenplayEditorWindowController::undo() {
  VQScreenplayTextView *text = viewController_->textEditorViewController()->textView();
  if (text->hasFocus()) return text->undoText();
  viewController_->textEditorViewController()->endTextEditing();
  if (document_) document_->undoManager()->undo();
}

void VQScreenplayEditorWindowController::redo() {
  VQScreenplayTextView *text = viewController_->textEditorViewController()->textView();
  if (text->hasFocus()) return text->redoText();
  if (document_) document_->undoManager()->redo();
}

void VQScreenplayEditorWindowController::windowWillClose() {
  viewController_->textEditorViewController()->endTextEditing();
  // The centre bar's screenplay toggle follows the window.
  VQNotificationCenter::defaultCenter().post(VQScreenplayEditorWindowWillCloseNotification);
}
