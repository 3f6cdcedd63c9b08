// Clean-up after an operation, before the tracks conclude: the transitions
// an overwrite left apart from their clip go here.
#include "timeline_model/VQTimelineModel.h"

void VQTimelineModel::finishEdit(const std::shared_ptr<VQTimelineEditingInfo> &) {}
