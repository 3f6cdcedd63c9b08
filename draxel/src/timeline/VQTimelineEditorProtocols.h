#pragma once
// What the story's timeline views need of the timeline editor: its view
// controller (converters, views, the parent editor and the library facade)
// and the parent editor's gesture entry points. The editor's own classes
// implement these.

#include <QPointF>
#include <QString>

#include <memory>

class QWidget;
class VQLibraryFacade;
class VQTimelineModel;
class VQTimelineEditingInfo;
class VQParentBarView;
class VQDemiView;
class VQTimelineViewControllerProtocol;
using VQTimelineModelPtr = std::shared_ptr<VQTimelineModel>;

// Drag editing on the parent bar; points are window coordinates.
class VQParentEditing {
public:
  virtual ~VQParentEditing() = default;
  virtual bool isEditing() const = 0;
  virtual void beginEditing(const VQTimelineModelPtr &model, const QPointF &windowLocation) = 0;
  virtual void performEditingWithEvent(const QPointF &windowLocation) = 0;
  virtual void endEditingWithEvent(const QPointF &windowLocation) = 0;
  // 0 none, 1 in handle, 2 out handle, 3 the bar's body.
  virtual qint64 editMode() const = 0;
  // The parent's model being edited.
  virtual VQTimelineModelPtr parentModel() const = 0;
};

// Time and screen distances of a timeline at its current zoom.
class VQTimelineConversion {
public:
  virtual ~VQTimelineConversion() = default;
  virtual double lengthToDuration(double points) = 0;
};

class VQTimelineViewControllerProtocol {
public:
  virtual ~VQTimelineViewControllerProtocol() = default;
  virtual VQParentEditing *parentEditor() = 0;
  // What the parent editor reads of the tab.
  virtual QWidget *timelineView() { return nullptr; }
  virtual QWidget *parentInView() { return nullptr; }
  virtual QWidget *parentOutView() { return nullptr; }
  virtual QWidget *parentBarView() { return nullptr; }
  virtual VQLibraryFacade *libraryFacade() { return nullptr; }
  virtual double timescale() { return 0; }
  // The names of the parent track's segments beside the open timeline's.
  virtual QString leftSiblingName() { return {}; }
  virtual QString rightSiblingName() { return {}; }
  // As the timeline model tells its delegate after each step.
  virtual void timelineDidPerformEditingOperation(VQTimelineModel *, const std::shared_ptr<VQTimelineEditingInfo> &) {}
};

// The parent bar's delegate: the timeline view controller answering with the
// views of its timeline view.
class VQParentBarDelegate {
public:
  virtual ~VQParentBarDelegate() = default;
  virtual VQTimelineViewControllerProtocol *timelineViewController() = 0;
  virtual VQParentBarView *parentBarView() = 0;
  virtual QWidget *parentInHandleView() = 0;
  virtual QWidget *parentOutHandleView() = 0;
  virtual QWidget *parentEditBlockerView() = 0;
  virtual QWidget *timelineOriginMarkerView() = 0;
  virtual VQDemiView *parentInDemiView() = 0;
  virtual VQDemiView *parentOutDemiView() = 0;
  // x of a time of the open timeline, in the bar's coordinates.
  virtual double timeToXPoint(double seconds) = 0;
};
