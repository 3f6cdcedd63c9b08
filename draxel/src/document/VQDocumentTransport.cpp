// The viewer's transport on the timeline it shows: the current tab moves its
// playhead, and the viewer follows through the time it reports.

#include "document/VQDocument.h"
#include "document/VQDocumentWindows.h"
#include "document/VQFrameRequests.h"
#include "timeline_model/VQTimelineModel.h"

bool VQDocument::playerIsLooping() const {
  const VQDocumentWindows *shown = windows();
  return shown && shown->viewerLoops();
}

// The viewer shows the current tab's timeline when its frame names that
// timeline's handle (handles compare by identity).
bool VQDocument::viewerShowsTimeline() const {
  const VQDocumentWindows *shown = windows();
  const VQTimelineModelPtr model = shown ? shown->shownTimelineModel() : nullptr;
  const std::shared_ptr<VQObject> handle = model ? model->handleObject() : nullptr;
  if (!handle || !handle->base()) return false;
  const QVariantMap frame = shown->viewerFrameInfo();
  return VQFrameObject(frame.value(VQInfoHandle)) == handle->base();
}

void VQDocument::moveTimeline(const QString &action, QObject *sender) {
  if (VQDocumentWindows *shown = windows()) shown->moveShownTimeline(action, sender);
}
