// Screenplay keys, the boilerplate story of a new project and the screenplay
// text of a story node.
#include <string>
#include <unordered_set>
#include <vector>

#include "vq_fountain_text.h"
#include "vqtimeline/vq_screenplay.h"

const vq_sptr<zi_string>& zi_screenplay::kLibraryKey() { VQ_KEY_STRING("library"); }
const vq_sptr<zi_string>& zi_screenplay::kNodeKey() { VQ_KEY_STRING("node"); }
const vq_sptr<zi_string>& zi_screenplay::kDefaultSceneTitleKey() { VQ_KEY_STRING("INT. LOCATION - TIME"); }
const vq_sptr<zi_string>& zi_screenplay::kSceneLabelMarkerKey() { VQ_KEY_STRING("LABEL:"); }
const vq_sptr<zi_string>& zi_screenplay::kSynopsisKey() { VQ_KEY_STRING("synopsis"); }
const vq_sptr<zi_string>& zi_screenplay::kScreenplayKey() { VQ_KEY_STRING("zi_screenplay"); }
const vq_sptr<zi_string>& zi_screenplay::kTitleKey() { VQ_KEY_STRING("title"); }
