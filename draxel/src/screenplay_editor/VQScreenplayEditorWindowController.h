#pragma once
// The screenplay editor's window, the second window of a project: it hosts
// the editor's view controller, connects it with its document, and has the
// project's one undo history in its Edit menu, the typing included.

#include "screenplay_editor/VQScreenplayEditorViewController.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QMenuBar;
class VQDocument;

class VQScreenplayEditorWindow : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
  std::function<void()> windowWillClose;
  std::function<void()> windowWillShow;

protected:
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;
};

class VQScreenplayEditorWindowController : public QObject {
  Q_OBJECT
public:
  VQScreenplayEditorWindowController();
  ~VQScreenplayEditorWindowController() override;

  QWidget *window() const { return window_.get(); }
  VQScreenplayEditorViewController *screenplayEditorViewController() const { return viewController_; }
  VQDocument *document() const { return document_; }
  // Registers the document for the editor's changes and the editor for the
  // document's library changes.
  void setDocument(VQDocument *document);
  void showWindow();
  void undo();
  void redo();

private:
  void windowDidLoad();
  void buildFileMenu(QMenuBar *bar);
  void buildEditMenu(QMenuBar *bar);
  void validateEditMenu();
  void windowWillClose();

  std::unique_ptr<VQScreenplayEditorWindow> window_;
  VQScreenplayEditorViewController *viewController_;
  QPointer<VQDocument> document_;
  QAction *printAction_ = nullptr;
  QAction *exportAction_ = nullptr;
  QAction *undoAction_ = nullptr, *redoAction_ = nullptr, *cutAction_ = nullptr, *copyAction_ = nullptr,
          *pasteAction_ = nullptr, *selectAllAction_ = nullptr, *findAction_ = nullptr;
};
