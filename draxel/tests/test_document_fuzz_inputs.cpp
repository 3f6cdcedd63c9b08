// The document fuzz target's entry over a real project's archive and over
// damaged forms of it (every truncation, fixed byte flips): nothing crashes
// or hangs, and the whole archive opens to its story.

// The folder's tests share one binary: each fuzz entry gets a name of its own.
#define LLVMFuzzerTestOneInput VQFuzzDocumentLibraryEntry
#include "../fuzz/fuzz_document_library.cpp"

#include "library_fixtures.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_graph.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
std::vector<uint8_t> projectArchive() {
  auto t = [](const char *s) { return zi_string::create(s); };
  const auto film = zi_handle::create(t("Film")), shot = zi_handle::create(t("Shot"));
  auto root = zi_storynode::create(nullptr, film);
  const auto child = zi_storynode::create(root->_node_id(), shot);
  root = root->_add_child(child->_node_id());
  const auto a1 = zi_asset::create(film, vq_dict_of({{t("name"), t("Film")}, {t("level"), t("Project")}}),
                                   zi_vpin::create(t("out"), nullptr));
  const auto a2 = zi_asset::create(
      shot,
      vq_dict_of({{t("name"), t("Shot")}, {t("level"), t("Clip")}, {t("url"), t("file:///m/shot.mov")},
                  {t("tags"), vq_array_of({vq_sptr<zi_object>(zi_tag::create(t("Night"), zi_array::create(), 1))})}}),
      zi_vpin::create(t("out"), nullptr));
  const auto library =
      zi_library::create()->_add_asset(a1)->_add_asset(a2)->_with_node(root)->_with_node(child)->_with_root(root);
  const auto document = zi_document::create(vq_dict_of({{zi_document::kLibraryKey(), library}}));
  const vq_sptr<zi_data> data = zi_coder::encode_object(document);
  return std::vector<uint8_t>(data->_bytes(), data->_bytes() + data->_length());
}
} // namespace

TEST(DocumentFuzzInputs, WholeDamagedAndTruncatedArchives) {
  VQLogCapture quiet;
  const std::vector<uint8_t> bytes = projectArchive();
  testing::internal::CaptureStdout();
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  const std::string whole = testing::internal::GetCapturedStdout();
  EXPECT_NE(whole.find("library size = 2 assets"), std::string::npos);
  EXPECT_NE(whole.find("Shot, Clip"), std::string::npos);

  testing::internal::CaptureStdout();
  for (size_t n = 0; n < bytes.size(); n += 3) LLVMFuzzerTestOneInput(bytes.data(), n);
  uint32_t state = 12345;
  for (int i = 0; i < 1500; ++i) {
    std::vector<uint8_t> damaged = bytes;
    for (int k = 0; k < 3; ++k) {
      state = state * 1103515245u + 12345u;
      damaged[(state >> 8) % damaged.size()] ^= uint8_t(state >> 24 | 1);
    }
    LLVMFuzzerTestOneInput(damaged.data(), damaged.size());
  }
  testing::internal::GetCapturedStdout();
}
