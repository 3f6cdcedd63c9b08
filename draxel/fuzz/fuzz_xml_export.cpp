// Decodes arbitrary archive bytes as a library, exports the timeline of its
// first story node that has one in both interchange dialects, and requires
// both documents to be well-formed XML.
#include "timeline_model/VQTimelineModel.h"

#include "vqbase/vq_coder.h"
#include "vqbase/vq_data.h"
#include "vqbase/vq_library.h"
#include "vqtimeline/vq_timeline.h"

#include <QtGlobal>

#include <libxml/parser.h>

#include <cstdlib>

namespace {
// The empty body drops whatever libxml2 would print, so a run is not slowed or flooded by parser
// messages.
void ignore(void *, const char *, ...) {}

// Aborting is how a failure is reported: libFuzzer takes it for a crash and keeps the input. No
// recovery option is passed to the parser, so a document that is not well-formed comes back as
// null.
void requireWellFormed(const QString &document) {
  const QByteArray bytes = document.toUtf8();
  xmlDocPtr doc = xmlReadMemory(bytes.constData(), int(bytes.size()), "export.xml", "UTF-8", XML_PARSE_NONET);
  if (!doc) std::abort();
  xmlFreeDoc(doc);
}

// A missing node array counts as empty, and a node with a zero handle as one without an asset.
// Null means that no node leads to a timeline.
vq_sptr<zi_storynode> firstTimelineNode(const vq_sptr<zi_library> &library) {
  vq_sptr<zi_array> nodes = library->_nodes();
  for (uint64_t i = 0, n = nodes ? nodes->_count() : 0; i < n; ++i) {
    vq_sptr<zi_storynode> node = vq_query<zi_storynode>(nodes->_element(i));
    vq_sptr<zi_asset> asset = node && node->_handle() ? library->_asset(node->_handle()) : nullptr;
    if (asset && vq_query<zi_timeline>(asset->_object())) return node;
  }
  return nullptr;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  xmlSetGenericErrorFunc(nullptr, ignore);
  qSetMessagePattern(QStringLiteral("%{if-critical}%{message}%{endif}"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  // Bytes that decode to something other than a library end the run quietly; they are not a
  // failure.
  vq_sptr<zi_library> library = vq_query<zi_library>(zi_coder::decode_object(vq_data_create(bytes, size, nullptr)));
  if (!library) return 0;
  vq_sptr<zi_storynode> node = firstTimelineNode(library);
  if (!node) return 0;
  auto model = VQTimelineModel::newWithNode(VQObject::newWithObject(node), VQObject::newWithObject(library));
  requireWellFormed(model->fcpxXmlString(QSizeF(1920, 1080)));
  requireWellFormed(model->fcp7XmlString(QSizeF(1920, 1080)));
  return 0;
}
