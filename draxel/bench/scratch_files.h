#pragma once
// Files made for benchmarks that walk folders: only their names matter.

#include <QFile>
#include <QString>

namespace bench {
inline void touch(const QString &path) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write("x");
}
} // namespace bench
