#pragma once
// A timeline tab as the document sees it, until the timeline editor lands:
// the story node and engine timeline it shows, its playhead, selection and
// view state, the path bar's nodes and the read-out it drives.

#include "kit/VQViewController.h"
#include "library/VQObject.h"
#include "story/VQStoryNode.h"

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
  void libraryObjectDidChange(const std::shared_ptr<VQObject> &library) { library_ = library; }

  QVariantMap encodeUIState() const;
  // Applied at once: the stand-in's view always exists.
  void restoreUIState(const QVariantMap &state);
  QList<VQStoryNodePtr> storyPath() const { return storyPath_; }
  void updateStoryPath(const QList<VQStoryNodePtr> &nodes) { storyPath_ = nodes; }

  double playhead() const { return playhead_; }
  void setPlayhead(double seconds) { playhead_ = seconds; }
  void deselectAll(QObject *) { ++deselections; }

  int deselections = 0;
  QVariantMap restoredState; // the last state handed to restoreUIState

private:
  VQTimelineViewController();

  VQDocumentProtocol *docDelegate_ = nullptr;
  QPointer<VQTabView> tabView_;
  QPointer<VQTimecodeDisplay> timecodeDisplay_;
  std::shared_ptr<VQObject> node_;
  std::shared_ptr<VQObject> library_;
  QList<VQStoryNodePtr> storyPath_;
  double playhead_ = 0;
  double zoom_ = 1;
  QVariantList selection_;
};
