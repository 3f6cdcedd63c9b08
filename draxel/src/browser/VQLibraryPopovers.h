#pragma once
// The small popovers of the library views. The usage popover lists the
// timelines that use an asset ("Show • Timeline"); a click opens one in the
// current timeline tab. The type popover holds four media-type boxes and a
// three-state all box and turns them into the views' type filter: ["all"],
// [] (nothing shown) or the types switched on, in box order.
// Popovers are Qt::Popup frames shown below a cell; nothing waits on them.

#include "story/VQStoryNode.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTableWidget>
#include <QWidget>

#include <functional>

class QCheckBox;
class VQDocumentProtocol;

// Shows a popup frame below a cell of a view (cell in the view's viewport
// coordinates when it is a scroll area, else its own); it closes itself when
// the user clicks elsewhere and is deleted then.
void VQShowPopoverBelow(QWidget *popup, QWidget *view, const QRect &cell);

class VQAssetUsageCtrl : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  QTableWidget *tableView() const { return tableView_; }
  VQDocumentProtocol *document() const;
  void setDocument(VQDocumentProtocol *document);
  QList<VQStoryNodePtr> timelineNodes() const { return timelineNodes_; }
  void setTimelineNodes(const QList<VQStoryNodePtr> &nodes) { timelineNodes_ = nodes; }
  // A new popup frame holding a new table over this controller's rows.
  QWidget *makePopover(QWidget *parent = nullptr);

  int numberOfRows(const QTableWidget *table) const;
  // The row's text: the node's ancestors below the project, then the node,
  // joined by " • ".
  QString textForRow(int row) const;
  void viewWillAppear();
  // Opens the clicked row's timeline; a row outside the list opens nothing.
  void itemClicked(const QTableWidget *table, int row);

private:
  QPointer<QTableWidget> tableView_;
  QPointer<QObject> document_;
  QList<VQStoryNodePtr> timelineNodes_;
};

class VQLibraryTypePopover : public QObject {
  Q_OBJECT
public:
  static const QStringList &typeStrings(); // video, audio, image, story group

  using QObject::QObject;
  ~VQLibraryTypePopover() override;

  // The controls, made on first use (then the state given before is applied).
  QWidget *view();
  bool isViewLoaded() const { return view_ != nullptr; }
  QCheckBox *cell(int i);
  QCheckBox *allButton();
  // Receives the filter the controls give; without it nothing is reported.
  std::function<void(const QStringList &)> action;

  void setState(const QStringList &types);
  void emitState();
  QStringList state();
  // The user's clicks (the boxes already show their new state).
  void matrixItemClicked();
  void allClicked();
  // Shows the controls in a popup frame below the cell.
  void showBelow(QWidget *view, const QRect &cell);

private:
  void viewDidLoad();
  QPointer<QWidget> view_;
  QList<QCheckBox *> cells_;
  QCheckBox *all_ = nullptr;
  QStringList initialState_{QStringLiteral("all")};
};
