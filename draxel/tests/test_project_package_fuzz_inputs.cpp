// The package fuzz target's entry over a real package and damaged forms of it
// (truncations, fixed byte flips): opening fails or succeeds, never crashes.

// The folder's tests share one binary: each fuzz entry gets a name of its own.
#define LLVMFuzzerTestOneInput VQFuzzProjectPackageEntry
#define LLVMFuzzerInitialize VQFuzzProjectPackageInitialize
#include "../fuzz/fuzz_project_package.cpp"

#include "library/VQLibrary.h"
#include "library_fixtures.h"
#include "story_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
std::vector<uint8_t> packageInput() {
  LibraryBuilder b;
  const QString film = b.add({}, "Film", "Project");
  b.add(b.add(film, "Pilot", "Show"), "INT. HOUSE", "Scene");
  auto story = std::make_shared<VQStory>();
  story->setLibrary(VQLibrary::libraryWithLibrary(b.build(), story));
  story->setUiSettings({{"selected.storyNode", QVariant::fromValue(story->nodeCache().value(film))}});
  const auto files = VQProjectPackage::entries(VQProjectPackage::kTypeName, *story,
                                               *VQProjectSettings::defaultSettings(), QVariantMap{}, QVariantMap{});
  return VQPackageInput(files->value("library"), files->value("ui-settings"));
}
} // namespace

TEST(ProjectPackageFuzzInputs, WholeDamagedAndTruncatedPackages) {
  VQLogCapture quiet;
  const std::vector<uint8_t> bytes = packageInput();
  EXPECT_TRUE(VQOpenPackageBytes(bytes.data(), bytes.size()));
  for (size_t n = 0; n < bytes.size(); n += 29) VQOpenPackageBytes(bytes.data(), n);
  uint32_t state = 2024;
  for (int i = 0; i < 100; ++i) {
    std::vector<uint8_t> damaged = bytes;
    state = state * 1664525u + 1013904223u;
    damaged[kVQPackageLengthBytes + state % (damaged.size() - kVQPackageLengthBytes)] ^= uint8_t(1 + (state >> 24) % 255);
    VQOpenPackageBytes(damaged.data(), damaged.size());
  }
}
