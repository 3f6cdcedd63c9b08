#pragma once
// What collecting a timeline for export reads of a timeline model: its engine
// timeline and library, its heading values and the nested timelines its clips
// show. A timeline model answers it (VQXMLModelTimeline).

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
