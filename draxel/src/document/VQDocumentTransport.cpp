// The viewer's transport on the timeline it shows: the current tab moves its
// playhead, and the viewer follows through the time it reports.

#include "document/VQDocument.h"
#include "document/VQFrameRequests.h"
#include "shell/VQWindowController.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "timeline_model/VQTimelineModel.h"
#include "viewer/VQPlayerBase.h"
#include "viewer/VQPlayerViewController.h"

#include <QHash>

namespace {
using Move = void (VQTimelineViewController::*)(QObject *);
const QHash<QString, Move> &timelineMoves() {
  static const QHash<QString, Move> moves{
      {QStringLiteral("gotoBgn:"), &VQTimelineViewController::gotoBgn},
      {QStringLiteral("gotoEnd:"), &VQTimelineViewController::gotoEnd},
      {QStringLiteral("gotoPreviousPOI:"), &VQTimelineViewController::gotoPreviousPOI},
      {QStringLiteral("gotoNextPOI:"), &VQTimelineViewController::gotoNextPOI},
      {QStringLiteral("stepBackward:"), &VQTimelineViewController::stepBackward},
      {QStringLiteral("stepForward:"), &VQTimelineViewController::stepForward},
      {QStringLiteral("jumpToPlayhead:"), &VQTimelineViewController::jumpToPlayhead}};
  return moves;
}
} // namespace

bool VQDocument::playerIsLooping() const {
  return windowController_ && windowController_->playerViewController()->player()->loopsPlayback();
}

// The viewer shows the current tab's timeline when its frame names that
// timeline's handle (handles compare by identity).
bool VQDocument::viewerShowsTimeline() const {
  VQTimelineViewController *current = currentTimelineViewController();
  const VQTimelineModelPtr model = current ? current->representedObject() : nullptr;
  const std::shared_ptr<VQObject> handle = model ? model->handleObject() : nullptr;
  if (!handle || !handle->base() || !windowController_) return false;
  const QVariantMap frame = windowController_->playerViewController()->frameInfo();
  return VQFrameObject(frame.value(VQInfoHandle)) == handle->base();
}

void VQDocument::moveTimeline(const QString &action, QObject *sender) {
  VQTimelineViewController *current = currentTimelineViewController();
  const auto move = timelineMoves().constFind(action);
  if (current && move != timelineMoves().constEnd()) (current->*move.value())(sender);
}
