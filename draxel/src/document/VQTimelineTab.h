#pragma once
// A timeline tab as its project document asks things of it. The timeline
// editor's tab controller is one; the document never names it.

#include "library/VQObject.h"
#include "story/VQStoryNode.h"
#include "timeline_model/VQTimelineModel.h"

#include <QList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class QObject;
class QWidget;
class VQDocumentProtocol;

class VQTimelineTab {
public:
  virtual ~VQTimelineTab() = default;

  // The tab's controller, as the sender or parent Qt objects want.
  virtual QObject *tabObject() = 0;
  // The tab's view: the sender of the edits made in it.
  virtual QWidget *view() const = 0;
  virtual void setDocDelegate(VQDocumentProtocol *delegate) = 0;

  // --- what it shows
  virtual std::shared_ptr<VQObject> nodeObject() const = 0;
  virtual std::shared_ptr<VQObject> timelineObject() const = 0;
  virtual void setTimelineModelWithNode(const std::shared_ptr<VQObject> &node) = 0;
  virtual VQTimelineModelPtr representedObject() const = 0;
  virtual void setRepresentedObject(const VQTimelineModelPtr &model) = 0;
  virtual void zoomTimelineToFit(QObject *sender = nullptr) = 0;
  // The story path bar above it, and the nodes that bar shows.
  virtual QObject *storyPathView() = 0;
  virtual void updateStoryPath(const QList<VQStoryNodePtr> &nodes) = 0;
  // The state the document completes into a frame request.
  virtual QVariantMap currentState() const = 0;
  virtual QVariantMap encodeUIState() const = 0;
  virtual void restoreUIState(const QVariantMap &state) = 0;

  // --- selection and time
  virtual QVariantList selectedClips() const = 0;
  virtual void selectClip(const std::shared_ptr<VQObject> &clip) = 0;
  virtual void deselectAll(QObject *sender) = 0;
  virtual QVariantList clipsAtTime(double seconds) const = 0;
  virtual void setPlayhead(double seconds) = 0;
  // A title asked for in the viewer, made at the playhead.
  virtual void addTextSegment(const QVariant &request) = 0;
};
