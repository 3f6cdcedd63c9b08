#pragma once
// A project's window: the library pane, viewer and inspector side by side,
// the centre bar, the timeline tabs, and the menu bar of the project's
// commands. One per open project.
#include "shell/VQCenterBarViewController.h"
#include "shell/VQDocumentMenuCommands.h"

#include <QMainWindow>
#include <QPointer>

class QKeyEvent;
class QMenu;
class QSplitter;
class VQProjectWindowDocument;
class VQTabView;

// The panes a project window holds; a missing one gets a stand-in.
struct VQProjectWindowPanes {
  QWidget *library = nullptr;
  QWidget *player = nullptr;
  QWidget *inspector = nullptr;
  VQTabView *timelineTabView = nullptr;
  QWidget *timecodeDisplay = nullptr; // goes into the centre bar's read-out
};

class VQProjectWindow : public QMainWindow, public VQPaneCommands {
  Q_OBJECT
public:
  // Closes for a document that is already closing: keeps the frame and split
  // state without asking the document again.
  void closeForDocument();
  explicit VQProjectWindow(VQProjectWindowDocument *document, const VQProjectWindowPanes &panes = {},
                           QWidget *parent = nullptr);
  ~VQProjectWindow() override;

  VQProjectWindowDocument *document() const { return document_; }
  QWidget *libraryView() const { return libraryView_; }
  QWidget *playerView() const { return playerView_; }
  QWidget *inspectorView() const { return inspectorView_; }
  QWidget *centerbarView() const { return centerbarView_; }
  VQTabView *timelineTabView() const { return timelineTabView_; }
  QWidget *screenplayWindow() const { return screenplayWindow_; }
  // The screenplay editor's window in place of the stand-in; its owner keeps it.
  void setScreenplayWindow(QWidget *window);
  QSplitter *topView() const { return topView_; }
  QSplitter *splitView() const { return splitView_; }
  VQCenterBarViewController *centerBarViewController() const { return centerBarViewController_; }
  VQDocumentMenuCommands *menuCommands() const { return commands_; }

  // The title from the document's display name.
  void synchronizeWindowTitleWithDocumentName();
  void performPaneCommand(const QString &action, QObject *sender) override;
  // Validates every item of the menu bar (before a menu opens or a shortcut fires).
  void validateMenus();
  // The menu item that runs the action ("showLibrary:", "undo:", ...), or null.
  QAction *menuAction(const QString &action) const;

signals:
  // The window went away (closed by the user or by its document).
  void windowClosed();

protected:
  void closeEvent(QCloseEvent *event) override;
  bool event(QEvent *event) override;

private:
  // Whether the focused widget moves or edits with this key (so a window
  // shortcut on it must not take it).
  bool focusedWidgetUsesKey(const QKeyEvent &key) const;
  void buildPanes(const VQProjectWindowPanes &panes);
  void buildMenus();
  QAction *addCommand(QMenu *menu, const QString &title, const QString &action, const QKeySequence &shortcut = {});
  void runCommand(const QString &action, QObject *sender);
  void saveSplitState() const;
  void restoreSplitState();
  // The window's size and place, kept per project in the settings.
  void saveFrame() const;
  void restoreFrame();

  VQProjectWindowDocument *document_;
  QPointer<QWidget> libraryView_;
  QPointer<QWidget> playerView_;
  QPointer<QWidget> inspectorView_;
  QPointer<QWidget> centerbarView_;
  VQTabView *timelineTabView_ = nullptr;
  QPointer<QWidget> screenplayWindow_;
  bool ownsScreenplayWindow_ = true;
  QSplitter *topView_ = nullptr;
  QSplitter *splitView_ = nullptr;
  VQCenterBarViewController *centerBarViewController_ = nullptr;
  VQDocumentMenuCommands *commands_ = nullptr;
  QList<QAction *> commandActions_;
  bool closing_ = false;
  bool frameRestoredWhenShown_ = false;
};
