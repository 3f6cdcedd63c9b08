// Story groups of the screenplay import: a storyline of one text clip per child.
#pragma once
#include <vector>

#include "vqtimeline/vq_group.h"

namespace fountain {

struct storyline_clip {
  vq_sptr<zi_handle> handle;  // the child's asset
  vq_sptr<zi_string> title;   // the child's first line, trimmed
  double end;                 // the child's length in seconds
};

// A story group whose storyline holds a text clip per child, in order.
vq_sptr<zi_storygroup> storygroup_from_clips(const std::vector<storyline_clip>& clips);
// group with the level and, where given, characters, locations and text replaced.
vq_sptr<zi_storygroup> storygroup_with(const vq_sptr<zi_storygroup>& group, const vq_sptr<zi_string>& level,
                                       const vq_sptr<zi_array>& characters, const vq_sptr<zi_array>& locations,
                                       const vq_sptr<zi_string>& text);

}  // namespace fountain
