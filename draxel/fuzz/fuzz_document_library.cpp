// Arbitrary bytes read as a project's "library" file: decoded, opened as a
// library with a story, then its media nodes listed, the library dumped and
// every asset read as a dictionary. Dump text goes to standard output.

#include "document/zi_document.h"
#include "library/VQLibrary.h"
#include "library/VQValueConversion.h"
#include "story/VQStory.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_coder.h"
#include "vqbase/vq_data.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  const vq_sptr<zi_data> data = vq_data_create(bytes, size, nullptr);
  const vq_sptr<zi_document> document = vq_query<zi_document>(zi_coder::decode_object(data));
  if (!document) return 0;
  auto story = std::make_shared<VQStory>();
  const auto library = VQLibrary::libraryWithLibrary(document->_library(), story);
  story->setLibrary(library);
  library->mediaAssets();
  library->dump();
  const vq_sptr<zi_array> assets = library->library() ? library->library()->_assets() : nullptr;
  for (uint64_t i = 0; assets && i < assets->_count(); ++i)
    assetToDict(vq_query<zi_asset>(assets->_element(i)), story.get());
  return 0;
}
