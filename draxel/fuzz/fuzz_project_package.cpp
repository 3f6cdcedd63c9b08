// Arbitrary bytes as a project package: the first two bytes give where the
// "library" file ends, the rest is "ui-settings". Opened into a new story:
// it either fails or restores what it holds, and never crashes.

#include "document/VQProjectPackage.h"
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
  return bool(VQProjectPackage::read(path, VQProjectPackage::kTypeName, *story));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  VQOpenPackageBytes(bytes, size);
  return 0;
}
