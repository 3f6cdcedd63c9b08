#pragma once
// The story path bar above a timeline: the chain of story nodes down to the
// node whose timeline is open, a document icon first. Each segment carries a
// menu of its node among its siblings, with submenus down the story, so the
// whole story can be reached from the bar. The path follows only the links
// the story's timelines use: a node belongs to its parent's part of the path
// when the parent's timeline holds a clip of it.

#include "library/VQObject.h"
#include "story/VQStoryNode.h"
#include "ui/VQSegmentedControl.h"

#include <QList>
#include <QPointer>
#include <QStringList>

class QAction;
class VQDocumentProtocol;
class VQMenu;
class VQMenuItem;

// Carries a chosen node through the target/action chain: the action's
// sender, a child of the view that sent it.
class VQObjectSender : public QObject {
public:
  VQObjectSender(const std::shared_ptr<VQObject> &object, QObject *parent) : QObject(parent), object(object) {}
  std::shared_ptr<VQObject> object;
};

class VQStoryPath : public VQSegmentedControl {
  Q_OBJECT
public:
  static constexpr int kMaxSegments = 6;

  explicit VQStoryPath(QWidget *parent = nullptr);
  void awakeFromNib();

  VQStoryNodePtr storyNode() const { return storyNode_; }
  void setStoryNode(const VQStoryNodePtr &node) { storyNode_ = node; }
  std::shared_ptr<VQObject> libraryObject;
  QPointer<VQDocumentProtocol> docDelegate;
  bool forwardSelection = false;

  // Takes the first node (none for an empty list) and rebuilds, unless it is
  // the node shown already.
  void updateSelection(const QList<VQStoryNodePtr> &nodes);
  void updateControl();
  // Keeps the library and re-resolves the node in it; does not rebuild.
  void updateLibrary(const std::shared_ptr<VQObject> &library);
  void setNodeObject(const std::shared_ptr<VQObject> &node);
  std::shared_ptr<VQObject> nodeObject() const;
  std::shared_ptr<VQObject> rootNode() const;

  // Children of node that its timeline uses, in order.
  static QList<VQStoryNodePtr> usedChildren(const VQStoryNodePtr &node);

  // What the last build made: path nodes, and one menu and label per segment.
  QList<VQStoryNodePtr> path() const { return path_; }
  VQMenu *menuForSegment(int segment) const;
  QStringList labels() const { return labels_; }
  // The menu the icon segment last popped up.
  VQMenu *poppedMenu() const { return popped_; }

public slots:
  void selectNode(QObject *sender);
  void selectStoryItem(QAction *item);
  void selectVersion(QAction *item) { selectStoryItem(item); }

private:
  VQMenuItem *entryForNode(const VQStoryNodePtr &node, QObject *parent);
  void chooseNode(const VQStoryNodePtr &node);
  void clearMenus();

  VQStoryNodePtr storyNode_;
  QList<VQStoryNodePtr> path_;
  QList<QPointer<VQMenu>> menus_;
  QStringList labels_;
  QList<QPointer<VQMenu>> owned_; // every menu of the last build, for deletion
  QPointer<VQMenu> popped_;
  int sceneCounter_ = 0;
};
