#pragma once
// Arbitrary bytes as the two files of a project package: the first two bytes
// give where "library" ends, the rest is "ui-settings".

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>

inline bool VQWritePackageBytes(const uint8_t *bytes, size_t size, const QString &path) {
  const size_t split = size < 2 ? 0 : std::min<size_t>(size - 2, size_t(bytes[0]) << 8 | bytes[1]);
  const char *rest = reinterpret_cast<const char *>(bytes) + (size < 2 ? size : 2);
  QDir(path).removeRecursively();
  QDir().mkpath(path);
  QFile library(path + "/library"), ui(path + "/ui-settings");
  if (!library.open(QIODevice::WriteOnly) || !ui.open(QIODevice::WriteOnly)) return false;
  library.write(rest, qint64(split));
  ui.write(rest + split, qint64(size < 2 ? 0 : size - 2 - split));
  return true;
}
