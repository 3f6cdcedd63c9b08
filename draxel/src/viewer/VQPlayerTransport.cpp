// The viewer pane's transport: the buttons of the lower bar and of the
// full-screen panel, and the Playback menu's moves. A timeline shown in the
// viewer moves its playhead (the document hands the move to its tab); a
// library item moves the pane's own frame between its first and last frame.

#include "viewer/VQPlayerViewController.h"

#include "viewer/VQPlayerBase.h"
#include "viewer/VQViewerBars.h"

#include "document/VQFrameRequests.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQObject.h"

#include "vqbase/vq_graph.h"
#include "vqbase/vq_time.h"

#include <QPushButton>

#include <cmath>
#include <optional>

namespace {
// The moves open to a timeline and to a single item alike.
const QStringList kMoves{QStringLiteral("gotoBgn:"),     QStringLiteral("gotoPreviousPOI:"),
                         QStringLiteral("stepBackward:"), QStringLiteral("stepForward:"),
                         QStringLiteral("gotoNextPOI:"),  QStringLiteral("gotoEnd:")};
// Kept out of kMoves because only a timeline accepts it; canPerformTransport refuses it for an
// item.
const QString kSync = QStringLiteral("jumpToPlayhead:");

// A shown item's frames: first and last on its rate's grid, and the current one.
struct ItemFrames {
  // A filled ItemFrames has rate above 0 and first <= current <= last, which the stepping in
  // moveItem relies on.
  double rate = 0;
  int64_t first = 0, last = 0, current = 0;
};

// Gives nullopt unless the frame has a context, a pin and a usable range, so callers holding a
// value may use the context without testing it.
std::optional<ItemFrames> itemFrames(const QVariantMap &frame) {
  const vq_sptr<zi_context> context = vq_query<zi_context>(VQFrameObject(frame.value(VQInfoContext)));
  if (!context || !VQFrameObject(frame.value(VQInfoPin))) return std::nullopt;
  const double rate = frame.value(VQInfoTimescale).toDouble();
  const double bgn = frame.value(VQInfoBgnTimestamp).toDouble(), end = frame.value(VQInfoEndTimestamp).toDouble();
  constexpr double kMaxFrames = double(int64_t(1) << 52);
  // Written as !(rate > 0) so that NaN fails too; a missing entry reads as 0 and is refused the
  // same way. The limit of 2^52 keeps frame numbers exact as doubles.
  if (!(rate > 0) || !std::isfinite(bgn * rate) || !std::isfinite(end * rate) || !(end > bgn) ||
      std::abs(end * rate) > kMaxFrames || std::abs(bgn * rate) > kMaxFrames)
    return std::nullopt;
  ItemFrames frames;
  frames.rate = rate;
  // At rate 25, a range from 0 to 2 seconds gives first 0 and last 50 - 1 = 49. The max keeps last
  // from falling below first when the range is shorter than a frame.
  frames.first = vq_time_to_frames(bgn, rate);
  // The end is where the item stops: its last picture is the frame before.
  frames.last = std::max(frames.first, vq_time_to_frames_ceil(end, rate) - 1);
  const double now = context->_time();
  // A time outside the item is pulled to its nearest end; one that is not finite or too large
  // counts as the first frame.
  frames.current = std::isfinite(now * rate) && std::abs(now * rate) <= kMaxFrames
                       ? std::clamp(vq_time_to_frames(now, rate), frames.first, frames.last)
                       : frames.first;
  return frames;
}
} // namespace

bool VQPlayerViewController::canPerformTransport(const QString &action) const {
  if (!viewer_ || (!kMoves.contains(action) && action != kSync)) return false;
  // Moves are refused while either the transport or the player says it is playing.
  if (transport()->isPlaying() || player_->isPlaying()) return false;
  if (docDelegate_ && docDelegate_->viewerShowsTimeline()) return true;
  return action != kSync && itemFrames(frameInfo()).has_value();
}

bool VQPlayerViewController::canTogglePlayback() const {
  if (!viewer_) return false;
  // While playing this holds whatever the frame info contains, so playback can still be stopped; a
  // pin and a context are needed only to start.
  if (transport()->isPlaying() || player_->isPlaying()) return true;
  const QVariantMap frame = frameInfo();
  return VQFrameObject(frame.value(VQInfoPin)) && VQFrameObject(frame.value(VQInfoContext));
}

void VQPlayerViewController::performTransport(const QString &action, QObject *sender) {
  if (!canPerformTransport(action)) return;
  if (docDelegate_ && docDelegate_->viewerShowsTimeline()) docDelegate_->moveTimeline(action, sender);
  else moveItem(action);
}

// Turns the action into a frame number, then rewrites the frame info for that frame's time and
// shows it through setFrameInfo.
void VQPlayerViewController::moveItem(const QString &action) {
  QVariantMap frame = frameInfo();
  const std::optional<ItemFrames> frames = itemFrames(frame);
  if (!frames) return;
  const bool loops = player_->loopsPlayback();
  int64_t target = frames->current;
  // An item has no stops between its ends here, so the previous and next moves act as first and
  // last.
  if (action == QLatin1String("gotoBgn:") || action == QLatin1String("gotoPreviousPOI:")) {
    target = frames->first;
  } else if (action == QLatin1String("gotoEnd:") || action == QLatin1String("gotoNextPOI:")) {
    target = frames->last;
  } else if (action == QLatin1String("stepForward:")) {
    // On frames 0 to 49, a step forward from 49 goes to 0 when looping and otherwise stays at 49;
    // stepping back from 0 mirrors this.
    target = frames->current < frames->last ? frames->current + 1 : loops ? frames->first : frames->last;
  } else if (action == QLatin1String("stepBackward:")) {
    target = frames->current > frames->first ? frames->current - 1 : loops ? frames->last : frames->first;
  }
  // The time is computed from the frame number, so a current time between frames lands on the grid
  // after any move.
  const double t = vq_time_from_frames(target, frames->rate);
  const vq_sptr<zi_context> context = vq_query<zi_context>(VQFrameObject(frame.value(VQInfoContext)));
  // Context, timestamp and currentTime_ all take the same t; change them together.
  frame.insert(VQInfoContext, QVariant::fromValue(VQObject::newWithObject(context->_with_time(t))));
  frame.insert(VQInfoTimestamp, t);
  currentTime_ = t;
  setFrameInfo(frame);
}

// Call once for each view: a second call would connect the buttons again, and one click would then
// act twice.
void VQPlayerViewController::connectTransport(VQTransportView *t) {
  for (const auto &[button, action] : t->buttonMoves()) {
    if (button == t->playButton)
      QObject::connect(button, &QPushButton::clicked, this, [this] { togglePlayback(this); });
    else
      QObject::connect(button, &QPushButton::clicked, this,
                       [this, action = action] { performTransport(action, this); });
  }
}

void VQPlayerViewController::updateTransportIcons() {
  transport()->updateIcons();
  if (!panelTransport_) return;
  // The three flags are cleared first because the next call names only those that are on; without
  // this, one that has gone off would stay lit on the panel.
  panelTransport_->setFlag(VQisPlaying | VQisStartOfTrack | VQisEndOfTrack, false);
  panelTransport_->setFlag(transport()->transportFlags() & (VQisPlaying | VQisStartOfTrack | VQisEndOfTrack), true);
  panelTransport_->updateIcons();
}
