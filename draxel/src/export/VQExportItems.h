#pragma once
// What an export writes: the items collected from a selection (or, with
// nothing selected, the open timeline), shared by the export run and by the
// document that tells the export window how long the movie will be.

#include "export/VQExportRenderQueue.h"

#include "vqbase/vq_library.h"
#include "vqtimeline/vq_timeline.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>
#include <vector>

class VQTimelineModel;

struct VQExportItems {
  QList<VQExportItem> items;
  // The timeline each item spans whole (a timeline or a story group), else null.
  std::vector<vq_sptr<zi_timeline>> spanned;
  QString titles; // the names of what was collected, each followed by a blank

  // The movie's length in seconds: the items end to end.
  double duration() const;
  // How much of duration() lies after the last clip that shows anything in
  // the timelines spanned: story placeholders (scenes and shots with no media
  // yet) that lengthen a timeline past its last picture.
  double placeholderTail(const vq_sptr<zi_library> &library) const;
};

VQExportItems VQCollectExportItems(const QVariantList &selection, const std::shared_ptr<VQTimelineModel> &timeline);
