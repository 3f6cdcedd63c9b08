// The document-opening fuzz entry over a saved project with open tabs and
// over damaged forms of it (truncations, fixed byte flips): never a crash.
// With VQ_WRITE_SEED set, the whole input is written there as the seed.

#define VQ_FUZZ_ENTRY_IN_TESTS
#include "../fuzz/fuzz_document_open.cpp"

#include "document_test_support.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library_fixtures.h"
#include "story/VQStory.h"
#include "timeline_editor/VQTimelineViewController.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <vector>

namespace {
std::vector<uint8_t> documentInput() {
  DocumentProject p;
  p.doc->makeWindowControllers();
  const vq_sptr<zi_library> library = p.doc->story()->library()->library();
  p.doc->openTimelineTabWithNode(VQObject::newWithObject(library->_node(VQEngineString(p.scene))))->setPlayhead(1.5);
  p.doc->collapseItem(QVariant::fromValue(p.node(p.pilot)), "collapsed.storyNodes");
  const auto files = p.doc->fileWrapperOfType(p.doc->typeName(), nullptr);
  return VQPackageInput(files->value("library"), files->value("ui-settings"));
}
} // namespace

// Every seed of the corpus, earlier findings included.
TEST(DocumentOpenFuzzInputs, CorpusSeeds) {
  VQLogCapture quiet;
  const QDir corpus(QStringLiteral(VQ_XML_GOLDEN_DIR "/../../../fuzz/corpus/document_open"));
  const QStringList seeds = corpus.entryList(QDir::Files);
  ASSERT_FALSE(seeds.isEmpty());
  for (const QString &seed : seeds) {
    QFile file(corpus.filePath(seed));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    VQOpenDocumentBytes(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
  }
}

TEST(DocumentOpenFuzzInputs, WholeDamagedAndTruncatedPackages) {
  VQLogCapture quiet;
  const std::vector<uint8_t> bytes = documentInput();
  if (const QByteArray seed = qgetenv("VQ_WRITE_SEED"); !seed.isEmpty()) {
    QFile out(QString::fromLocal8Bit(seed));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
  }
  EXPECT_TRUE(VQOpenDocumentBytes(bytes.data(), bytes.size()));
  for (size_t n = 0; n < bytes.size(); n += 97) VQOpenDocumentBytes(bytes.data(), n);
  uint32_t state = 34;
  // Flips anywhere, then in the saved interface state alone (which a good
  // library lets the document restore).
  const size_t uiStart =
      kVQPackageLengthBytes + (size_t(bytes[0]) << 24 | size_t(bytes[1]) << 16 | size_t(bytes[2]) << 8 | bytes[3]);
  for (int i = 0; i < 120; ++i) {
    std::vector<uint8_t> damaged = bytes;
    state = state * 1664525u + 1013904223u;
    const size_t from = i < 60 ? kVQPackageLengthBytes : uiStart;
    damaged[from + state % (damaged.size() - from)] ^= uint8_t(1 + (state >> 24) % 255);
    VQOpenDocumentBytes(damaged.data(), damaged.size());
  }
}
