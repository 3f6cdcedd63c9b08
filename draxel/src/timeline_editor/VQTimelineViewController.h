#pragma once
// A timeline tab as the document sees it, until the timeline editor lands:
// the model of the story node it shows, its playhead, selection and view
// state, the path bar's nodes and the read-out it drives, and what the
// document asked of it.

#include "kit/VQViewController.h"
#include "library/VQObject.h"
#include "story/VQStoryNode.h"
#include "timeline_model/VQTimelineModel.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>

#include <memory>

#include "timeline_editor/VQTimecodeDisplay.h"
#include "ui/VQTabView.h"

class VQDocumentProtocol;

class VQTimelineViewController : public VQViewController {
  Q_OBJECT
public:
  // node: the engine story node shown (none: an empty timeline).
  static VQTimelineViewController *timelineWithNode(const std::shared_ptr<VQObject> &node,
                                                    const std::shared_ptr<VQObject> &library,
                                                    VQDocumentProtocol *delegate);

  VQDocumentProtocol *docDelegate() const { return docDelegate_; }
  void setDocDelegate(VQDocumentProtocol *delegate) { docDelegate_ = delegate; }
  VQTabView *tabView() const { return tabView_; }
  void setTabView(VQTabView *tabView);
  VQTimecodeDisplay *timecodeDisplay() const { return timecodeDisplay_; }
  void setTimecodeDisplay(VQTimecodeDisplay *display);

  // The model's node and library; the shown engine timeline (none when the
  // node's asset holds no timeline).
  std::shared_ptr<VQObject> nodeObject() const { return node_; }
  std::shared_ptr<VQObject> libraryObject() const { return library_; }
  std::shared_ptr<VQObject> timelineObject() const;
  void setTimelineModelWithNode(const std::shared_ptr<VQObject> &node);
  // A new library may have renamed the shown node: the tab's title follows.
  void libraryObjectDidChange(const std::shared_ptr<VQObject> &library);
  // The model of the shown timeline.
  VQTimelineModelPtr representedObject() const { return model_; }
  void setRepresentedObject(const VQTimelineModelPtr &model);
  double timescale() const { return model_ ? model_->timescale() : 0; }
  void zoomTimelineToFit(QObject *) { ++zoomsToFit; }
  void formatChanged(const QVariantMap &info) { formats << info; }
  // The state the document completes into a frame request.
  QVariantMap currentState() const;

  // Selected clips (VQObjects of engine clips); the user's selection in tests.
  QVariantList selectedClips() const { return selectedClips_; }
  void setSelectedClips(const QVariantList &clips) { selectedClips_ = clips; }
  void selectClip(const std::shared_ptr<VQObject> &clip);
  QVariantList clipsAtTime(double seconds) const;
  void addTextSegment(const QVariant &request) { textRequests << request; }
  // The path bar as a sender of selections, and the node it shows.
  QObject *storyPathView() { return &pathBar_; }
  // The path's node; without a path, the story node of the shown node.
  VQStoryNodePtr storyPathNode() const;

  QVariantMap encodeUIState() const;
  // Applied at once: the stand-in's view always exists.
  void restoreUIState(const QVariantMap &state);
  QList<VQStoryNodePtr> storyPath() const { return storyPath_; }
  void updateStoryPath(const QList<VQStoryNodePtr> &nodes) { storyPath_ = nodes; }

  double playhead() const { return playhead_; }
  void setPlayhead(double seconds) { playhead_ = seconds; }
  void deselectAll(QObject *) {
    ++deselections;
    selectedClips_.clear();
  }

  int deselections = 0;
  int zoomsToFit = 0;
  QVariantMap restoredState; // the last state handed to restoreUIState
  QList<QVariantMap> formats;
  QVariantList textRequests;

private:
  VQTimelineViewController();

  VQDocumentProtocol *docDelegate_ = nullptr;
  QPointer<VQTabView> tabView_;
  QPointer<VQTimecodeDisplay> timecodeDisplay_;
  std::shared_ptr<VQObject> node_;
  std::shared_ptr<VQObject> library_;
  QList<VQStoryNodePtr> storyPath_;
  VQTimelineModelPtr model_;
  QVariantList selectedClips_;
  QObject pathBar_;
  double playhead_ = 0;
  double zoom_ = 1;
  QVariantList selection_;
};
