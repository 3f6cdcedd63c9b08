#pragma once
// The screenplay editor: one Show or Episode of the story as an outline on
// the left and, on the right, the editor of the chosen mode (text, shots,
// title page, outline). It keeps a tree of screenplay nodes in step with the
// project's library, follows the project's selection, and sends every edit
// to the document as one library change.

#include "kit/VQViewController.h"
#include "library/VQObject.h"
#include "screenplay_editor/VQScreenplayNode.h"
#include "story/VQStoryNode.h"
#include "story/VQVersionControl.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class QMenu;
class QSplitter;
class VQOutlineView;
class VQScreenplayModeViewController;
class VQScreenplayOutlineModel;
class VQScreenplayShotEditorViewController;
class VQScreenplayTextEditorViewController;
class VQSegmentedControl;
struct VQDragInfo;
struct VQNotification;

class VQScreenplayEditorViewController : public VQViewController, public VQVersionControlDelegate {
  Q_OBJECT
public:
  enum EditMode { TextMode = 0, ShotsMode = 1, TitlePageMode = 2, OutlineMode = 3 };

  explicit VQScreenplayEditorViewController(QObject *parent = nullptr);
  ~VQScreenplayEditorViewController() override;

  // The document whose library this editor shows and edits.
  void setDocument(QObject *document);
  QObject *document() const { return document_; }

  // A VQObject of a story node: shows its subtree; anything else shows nothing.
  void setRepresentedObject(const QVariant &object);
  // The VQObject of the root's asset handle, or null.
  std::shared_ptr<VQObject> representedObject() const;
  void setLibrary(const vq_sptr<zi_library> &library);
  const vq_sptr<zi_library> &library() const { return lib_; }
  void libraryObjectDidChange(const VQNotification &note);
  // Rebuilds the children of node and its descendants from the library,
  // reusing known nodes; returns the new table entries.
  QHash<VQObjectKey, VQScreenplayNodePtr> updateNode(const VQScreenplayNodePtr &node, const vq_sptr<zi_library> &library,
                                                      const QHash<VQObjectKey, VQScreenplayNodePtr> &assets);
  void updateSelection(const QList<VQStoryNodePtr> &nodes);
  std::shared_ptr<VQObject> previousSelectedShow();
  void shotSelectionDidChange();
  // Sends changed engine objects to the document as one undo step.
  void updateLibrary(const QVariantList &changes);
  void forwardNotification(const VQNotification &note);
  void setLevelNames(const QStringList &names);
  const QStringList &levelNames() const { return levelNames_; }
  void reloadPreferences();
  // Prints the text editor's text; false when cancelled or nothing printed.
  bool printScreenplay(QObject *sender = nullptr);
  // Writes the shown subtree's Fountain text, shots left out, to a file the user chooses.
  void exportScreenplay(QObject *sender = nullptr);

  // Modes, menus and commands.
  void switchEditMode(int segment);
  int editMode() const;
  // Whether the command (its action name) can run now; item is the menu item's represented node.
  bool validateMenuItem(const QString &action, const VQScreenplayNodePtr &representedNode = nullptr) const;
  // The outline's context menu: the Shows of the library as roots to choose.
  void menuNeedsUpdate(QMenu *menu);
  void setRootFromNode(const VQScreenplayNodePtr &node);
  void renameOutlineViewItem();
  // Stores an edited name (field 0) or synopsis (other fields) of a node.
  void editOutlineViewItem(const VQScreenplayNodePtr &node, const QString &text, int field);
  // Stores an outline row's new name and synopsis (empty: unchanged) as one change.
  void storeOutlineRow(const VQScreenplayNodePtr &node, const QString &name, const QString &synopsis);
  void addScreenplay();
  QString prefixForItem(const VQScreenplayNode &node, const QString &prefix) const;
  QString nameForChildShot(const VQScreenplayNode &scene) const;

  // Structure commands.
  void addStoryGroup();
  void addScene();
  void addShot();
  void addParent();
  void addSibling();
  void addChild();
  void removeLevel();
  void newSequenceFromSelection();
  void syncTimeline();

  // Outline edits. The nodes leave their parents' story nodes and tracks; the library keeps their assets.
  void deleteScreenplayNodes(const QList<VQScreenplayNodePtr> &nodes);
  // The drag payload of outline rows (empty when none can be dragged).
  QByteArray pasteboardData(const QList<VQScreenplayNodePtr> &nodes) const;
  // The dragged nodes; nullopt when any row names no node of this editor.
  std::optional<QList<VQScreenplayNodePtr>> draggedNodes(const VQDragInfo &info) const;
  // item: the row dropped into, null for the top level; childIndex: among its shown children, -1 onto it.
  bool validateDrop(const VQDragInfo &info, const VQScreenplayNodePtr &item, int childIndex) const;
  bool acceptDrop(const VQDragInfo &info, const VQScreenplayNodePtr &item, int childIndex);
  // The list with object in place of the entry of the same story node id or asset handle, else appended.
  static QVariantList addUniqueObject(const QVariant &object, const QVariantList &list);
  // Always NO: the switch is made here, and the rebuilt row shows the new version.
  bool versionControlShouldSelectVersion(VQVersionControl *control, const QString &version) override;
  // Puts the node of the handle's other version in its place; false when either has no node here.
  bool switchNodeVersion(const std::shared_ptr<VQObject> &handle, const QString &version);
  void expandShotChildrenOfNode(const VQScreenplayNodePtr &node);
  // The versions the library stores of the node's asset.
  QStringList versionsOf(const VQScreenplayNode &node) const;
  // The outline row of a node counted from the top over open rows, -1 when not shown.
  int outlineRow(const VQScreenplayNodePtr &node) const;

  // Fields.
  const VQScreenplayNodePtr &root() const { return root_; }
  const QList<VQScreenplayNodePtr> &selectedObjects() const { return selectedObjects_; }
  void setSelectedObjects(const QList<VQScreenplayNodePtr> &nodes);
  const QList<VQScreenplayNodePtr> &displayedObjects() const { return displayedObjects_; }
  const QList<std::shared_ptr<VQObject>> &previousRootNodes() const { return previousRootNodes_; }
  VQScreenplayNodePtr assetTableNode(const std::shared_ptr<VQObject> &handle) const;
  VQScreenplayTextEditorViewController *textEditorViewController() const { return textEditor_; }
  VQScreenplayShotEditorViewController *shotEditorViewController() const { return shotEditor_; }
  VQScreenplayModeViewController *infoEditorViewController() const { return infoEditor_; }
  VQScreenplayModeViewController *outlineEditorViewController() const { return outlineEditor_; }
  VQViewController *contentViewController() const { return contentViewController_; }
  VQSegmentedControl *editModeControl() const { return editModeControl_; }
  VQOutlineView *outlineView() const { return outlineView_; }
  VQScreenplayOutlineModel *outlineModel() const { return outlineModel_; }
  QMenu *outlineViewMenu() const { return outlineViewMenu_; }
  // The outline row a right click chose, if any (the item of commands before the selection).
  VQScreenplayNodePtr clickedItem;

signals:
  void exportScreenplayRequested(QObject *sender);

private:
  void buildView();
  void reloadOutline();
  void selectOutlineRow(int row);
  void outlineSelectionDidChange();
  QList<VQScreenplayNodePtr> outlineSelectedNodes() const;
  void applySelection(const QList<VQScreenplayNodePtr> &nodes, bool scrollText);
  void expandAll();
  void storeInAssetTable(const QHash<VQObjectKey, VQScreenplayNodePtr> &entries);
  QHash<VQObjectKey, VQScreenplayNodePtr> assetTableContents() const;
  void showContent(VQViewController *controller);
  void reloadChildren();
  VQScreenplayNodePtr commandItem() const;
  QList<vq_sptr<zi_storynode>> libraryShows() const;

  QPointer<QObject> document_;
  vq_sptr<zi_library> lib_;
  QHash<VQObjectKey, std::weak_ptr<VQScreenplayNode>> assetTable_;
  QStringList levelNames_;
  VQScreenplayModeViewController *infoEditor_ = nullptr;
  VQScreenplayModeViewController *outlineEditor_ = nullptr;
  VQScreenplayShotEditorViewController *shotEditor_ = nullptr;
  VQScreenplayTextEditorViewController *textEditor_ = nullptr;
  VQSegmentedControl *editModeControl_ = nullptr;
  QList<VQScreenplayNodePtr> selectedObjects_, displayedObjects_;
  VQScreenplayNodePtr root_;
  QWidget *contentContainer_ = nullptr;
  QWidget *contentView_ = nullptr;
  VQViewController *contentViewController_ = nullptr;
  VQOutlineView *outlineView_ = nullptr;
  VQScreenplayOutlineModel *outlineModel_ = nullptr;
  QMenu *outlineViewMenu_ = nullptr;
  QSplitter *splitView_ = nullptr;
  QList<std::shared_ptr<VQObject>> previousRootNodes_;
  QVariant representedObject_;
  bool updatingSelection_ = false;
  std::shared_ptr<VQObject> drawnShot_; // handle of a shot being added in the column
};
