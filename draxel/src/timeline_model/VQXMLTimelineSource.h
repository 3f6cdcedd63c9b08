#pragma once
// What collecting a timeline for export reads of a timeline model: its engine
// timeline and library, its heading values and the nested timelines its clips
// show. VQXMLStoryTimeline answers it for a story node of a library.

#include "vqbase/vq_library.h"
#include "vqtimeline/vq_timeline.h"

#include <QString>

#include <memory>

class VQXMLTimelineSource {
public:
  virtual ~VQXMLTimelineSource() = default;
  virtual vq_sptr<zi_timeline> timelineObject() const = 0;
  virtual vq_sptr<zi_library> libraryObject() const = 0;
  virtual QString title() const = 0;
  virtual double timescale() const = 0;
  virtual double duration() const = 0;
  virtual double bgn() const = 0;
  // The same timeline answers the same key: a nested timeline already being
  // entered is not entered again.
  virtual QString identityKey() const = 0;
  // The model of the nested timeline a handle shows, or none.
  virtual std::shared_ptr<VQXMLTimelineSource> timelineForHandle(const vq_sptr<zi_handle> &handle) const = 0;
};

// The timeline of a story node: its asset's object (a story group), named by
// the asset's "name", at the rate in the timeline's "timescale". A clip shows
// a nested timeline when its handle is that of one of the node's children.
class VQXMLStoryTimeline : public VQXMLTimelineSource {
public:
  VQXMLStoryTimeline(const vq_sptr<zi_library> &library, const vq_sptr<zi_storynode> &node);

  vq_sptr<zi_timeline> timelineObject() const override { return timeline_; }
  vq_sptr<zi_library> libraryObject() const override { return library_; }
  QString title() const override { return title_; }
  double timescale() const override { return timescale_; }
  double duration() const override;
  double bgn() const override;
  QString identityKey() const override;
  std::shared_ptr<VQXMLTimelineSource> timelineForHandle(const vq_sptr<zi_handle> &handle) const override;

private:
  vq_sptr<zi_library> library_;
  vq_sptr<zi_storynode> node_;
  vq_sptr<zi_timeline> timeline_;
  QString title_;
  double timescale_ = 0;
};
