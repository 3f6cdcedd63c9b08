#include "clip_view/VQSegmentViewController.h"

#include "document/VQDocument.h"
#include "document/VQProjectSettings.h"
#include "kit/VQDocumentRegistry.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQStringAdditions.h"
#include "timeline_editor/VQTimeToScreenConverter.h"
#include "timeline_editor/VQTrackView.h"

VQSegmentViewController::VQSegmentViewController(const VQSegmentModelPtr &segment, QObject *parent)
    : VQViewController(parent), segment_(segment), view_(new VQSegmentView),
      thumbnails_(new VQSegmentThumbnails(this)) {
  setView(view_);
  thumbnails_->setSegment(segment);
  thumbnails_->setView(view_);
  thumbnails_->setWaveformColors(VQAdditionsQuestionable::VQWaveformColor(),
                                 VQAdditionsQuestionable::VQWaveformBackgroundColor());
  view_->setThumbnailDelegate(thumbnails_);
  VQNotificationCenter::defaultCenter().addObserver(this, VQProjectSettingsDidChangeNotification, nullptr,
                                                    [this](const VQNotification &) { updateThumbnailAspectRatio(); });
}

VQSegmentViewController::~VQSegmentViewController() {
  // The lane may already be rebuilding inside the box's own event: let Qt
  // drop it once the event returns.
  if (view_) {
    view_->setThumbnailDelegate(nullptr);
    view_->hide();
    view_->deleteLater();
  }
}

void VQSegmentViewController::setConverter(VQTimeToScreenConverter *converter) {
  if (converter == converter_)
    return;
  QObject::disconnect(converterLink_);
  converter_ = converter;
  thumbnails_->setConverter(converter);
  if (converter)
    converterLink_ = connect(converter, &VQTimeToScreenConverter::converterDidChange, this,
                             &VQSegmentViewController::converterDidChange);
  updateViewConstraints();
}

void VQSegmentViewController::converterDidChange() {
  // A new zoom changes every tile's width; a scroll only moves the clip.
  const double scale = converter_ ? converter_->durationToLength(1.0) : 0.0;
  if (scale != lastScale_) {
    lastScale_ = scale;
    thumbnails_->invalidate();
  }
  updateViewConstraints();
}

void VQSegmentViewController::setDelegate(VQSegmentViewDelegate *delegate) {
  if (view_)
    view_->setDelegate(delegate);
}

void VQSegmentViewController::updateViewConstraints() {
  updateConstraintNumbers();
  if (auto *lane = view_ && converter_ ? qobject_cast<VQTrackView *>(view_->parentWidget()) : nullptr)
    lane->layoutSegmentView(view_);
}

void VQSegmentViewController::updateConstraintNumbers() {
  if (!view_ || !segment_)
    return;
  view_->setTitle(segment_->title());
  view_->setLocked(segment_->isLocked());
  view_->setMuted(segment_->isMuted());
  view_->setKind(segment_->isTransition(), segment_->isDisabled());
  if (!converter_)
    return;
  if (lastScale_ == 0)
    lastScale_ = converter_->durationToLength(1.0);
  if (view_->window() != formatWindow_) {
    // Moved into a project window: take its picture format.
    formatWindow_ = view_->window();
    updateThumbnailAspectRatio();
  }
  view_->bgnConstraint = converter_->timeToXPoint(segment_->bgn(), converter_->view());
  view_->durationConstraint = converter_->durationToLength(segment_->duration());
  thumbnails_->setNeedsUpdate();
}

void VQSegmentViewController::invalidateThumbnails() { thumbnails_->invalidate(); }

void VQSegmentViewController::updateThumbnailAspectRatio() {
  VQDocument *document = view_ ? VQDocumentRegistry::documentFor<VQDocument>(view_) : nullptr;
  const std::shared_ptr<VQProjectSettings> settings = document ? document->projectSettings() : nullptr;
  const QString format = settings ? settings->dict().value(kVQProjectVideoFormat).toString() : QString();
  thumbnails_->setAspectRatioForFormat(format.isEmpty() ? QSize() : VQAdditions::sizeWithVideoResolution(format).toSize());
}

void VQSegmentViewController::hideAnimationControls() {
  if (view_)
    view_->setShowAnimation(false);
}

QVariantMap VQSegmentViewController::encodeUIState() const {
  if (!view_ || !view_->showAnimation())
    return {};
  return {{QStringLiteral("showAnimation"), true}};
}

void VQSegmentViewController::restoreUIState(const QVariantMap &state) {
  if (view_)
    view_->setShowAnimation(state.value(QStringLiteral("showAnimation")).toBool());
}
