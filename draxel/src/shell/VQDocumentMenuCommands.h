#pragma once
// The menu commands of one open project: help pages, the transport of what
// the viewer shows (the project decides who moves), and the show/hide pairs of the window's panes, which
// validation turns into one item each and keeps from hiding every pane.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class VQProjectWindowDocument;

// The panes and windows the commands act on.
struct VQProjectPanes {
  QPointer<QWidget> inspectorView;
  QPointer<QWidget> libraryView;
  QPointer<QWidget> playerView;
  QPointer<QWidget> timelineTabView;
  QPointer<QWidget> projectWindow;
  QPointer<QWidget> screenplayWindow;
};

class VQDocumentMenuCommands : public QObject {
  Q_OBJECT
public:
  explicit VQDocumentMenuCommands(VQProjectPanes panes, VQProjectWindowDocument *document = nullptr,
                                  QObject *parent = nullptr);

  // The action name an item carries ("showInspector:" and the like).
  static QString actionOf(const QAction *item);
  static void setActionOf(QAction *item, const QString &action);

  // Runs the command by its action name; false for a name it does not know.
  bool perform(const QString &action, QObject *sender = nullptr);
  // Sets the item's title and action for the pane's state; answers whether
  // it is enabled (and enables it).
  bool validateMenuItem(QAction *item) const;
  bool canHidePanel() const;
  void restoreDefaultLayout();
  void setScreenplayWindow(QWidget *window) { panes_.screenplayWindow = window; }

  static QString helpPagePath(const QString &action);

private:
  static bool isShown(const QWidget *view);
  // The visible timeline tab, when it answers the action's method.
  QObject *timelineTarget(const QString &action) const;
  // A timeline tab's item: enabled, titled, aimed and checked as the tab says.
  bool validateTimelineItem(QAction *item) const;
  // A window about to show comes entirely onto the project window's screen.
  void keepOnScreen(QWidget *window) const;
  void setShown(QWidget *view, bool shown);
  VQProjectPanes panes_;
  VQProjectWindowDocument *document_;
};
