#pragma once
// A timeline model as collecting for export reads it: the timeline with its
// pending changes, the model's library, title and rate. A clip shows a
// nested timeline when its handle is that of one of the node's children;
// that timeline is read through a model of the child of its own.

#include "timeline_model/VQXMLTimelineSource.h"

class VQTimelineModel;

class VQXMLModelTimeline : public VQXMLTimelineSource {
public:
  // The model must outlive this reader.
  explicit VQXMLModelTimeline(VQTimelineModel &model);
  // Keeps the model alive.
  explicit VQXMLModelTimeline(std::shared_ptr<VQTimelineModel> model);

  vq_sptr<zi_timeline> timelineObject() const override;
  vq_sptr<zi_library> libraryObject() const override;
  QString title() const override;
  double timescale() const override;
  double duration() const override;
  double bgn() const override;
  QString identityKey() const override;
  std::shared_ptr<VQXMLTimelineSource> timelineForHandle(const vq_sptr<zi_handle> &handle) const override;

private:
  std::shared_ptr<VQTimelineModel> owned_;
  VQTimelineModel *model_;
};
