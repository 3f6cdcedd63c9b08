// Arbitrary bytes as a project package (see package_bytes.h). Opened into a
// new story: it either fails or restores what it holds, and never crashes.
// What opens saves again, and what is saved opens again with as many assets
// and story nodes.

#include "document/VQProjectPackage.h"
#include "library/VQLibrary.h"
#include "package_bytes.h"
#include "story/VQStory.h"

#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

bool VQOpenPackageBytes(const uint8_t *bytes, size_t size) {
  static QTemporaryDir dir;
  const QString path = dir.filePath("input.vqproj");
  if (!VQWritePackageBytes(bytes, size, path)) return false;
  auto story = std::make_shared<VQStory>();
  if (!VQProjectPackage::read(path, VQProjectPackage::kTypeName, *story)) return false;
  const auto counts = [](const VQStory &read) {
    const vq_sptr<zi_library> library = read.library() ? read.library()->library() : nullptr;
    const auto count = [](const vq_sptr<zi_array> &items) { return items ? items->_count() : uint64_t(0); };
    return library ? std::pair(count(library->_assets()), count(library->_nodes())) : std::pair(uint64_t(0), uint64_t(0));
  };
  const auto files = VQProjectPackage::entries(VQProjectPackage::kTypeName, *story,
                                               *VQProjectSettings::defaultSettings(), QVariant(), QVariant());
  VQPackageStore store;
  const QString again = dir.filePath("again.vqproj");
  if (!files || !store.write(again, *files)) __builtin_trap();
  auto reread = std::make_shared<VQStory>();
  if (!VQProjectPackage::read(again, VQProjectPackage::kTypeName, *reread) || counts(*reread) != counts(*story))
    __builtin_trap();
  return true;
}

extern "C" int LLVMFuzzerInitialize(int *fuzzerArgc, char ***fuzzerArgv) {
  VQAllowRealSizePackages(fuzzerArgc, fuzzerArgv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  VQOpenPackageBytes(bytes, size);
  return 0;
}
