// Arbitrary bytes as a project package: the first two bytes give where the
// "library" file ends, the rest is "ui-settings". Opened into a new story:
// it either fails or restores what it holds, and never crashes.

#include "document/VQProjectPackage.h"
#include "story/VQStory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

bool VQOpenPackageBytes(const uint8_t *bytes, size_t size) {
  static QTemporaryDir dir;
  const size_t split = size < 2 ? 0 : std::min<size_t>(size - 2, size_t(bytes[0]) << 8 | bytes[1]);
  const char *rest = reinterpret_cast<const char *>(bytes) + (size < 2 ? size : 2);
  const QString path = dir.filePath("input.vqproj");
  QDir(path).removeRecursively();
  QDir().mkpath(path);
  QFile library(path + "/library"), ui(path + "/ui-settings");
  if (!library.open(QIODevice::WriteOnly) || !ui.open(QIODevice::WriteOnly)) return false;
  library.write(rest, qint64(split));
  ui.write(rest + split, qint64(size < 2 ? 0 : size - 2 - split));
  library.close();
  ui.close();
  auto story = std::make_shared<VQStory>();
  return bool(VQProjectPackage::read(path, VQProjectPackage::kTypeName, *story));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  VQOpenPackageBytes(bytes, size);
  return 0;
}
