// Arbitrary bytes as a cloud media package (the first four bytes say where
// "Metadata.json" and "Thumbnail.png" end; the rest is "Image.png") and as a
// cloud project file. Checks: ratings stay within 0-5, "json" answers data
// exactly when there is metadata, a package written back reads back equal,
// and a project tree written out reads back as the same tree.

#include "browser/ZAMediaDocument.h"
#include "browser/ZAModule.h"
#include "browser/ZAProjectDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
// The application and the directory are made on the first call and kept for later inputs, so each
// run reuses one path. argc and argv are static because QCoreApplication keeps references to them
// for its whole life.
QTemporaryDir &scratch() {
  static int argc = 1;
  static char name[] = "fuzz_cloud_package";
  static char *argv[] = {name, nullptr};
  static QCoreApplication *app = new QCoreApplication(argc, argv);
  (void)app;
  static QTemporaryDir *dir = new QTemporaryDir;
  return *dir;
}

// Aborts rather than using assert, so a broken rule still stops the fuzzer in a build with NDEBUG.
void check(bool holds) {
  if (!holds) std::abort();
}

void writeFile(const QString &path, const char *bytes, size_t size) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes, qint64(size));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  QTemporaryDir &dir = scratch();
  const char *data = reinterpret_cast<const char *>(bytes);
  const size_t head = std::min<size_t>(size, 4);
  const size_t rest = size - head;
  // Both numbers are big-endian 16-bit lengths, the second counted from the end of the metadata,
  // and both ends are clamped to the body. With 20 bytes starting 00 05 00 03, the body is 16
  // bytes: metadata 0-5, thumbnail 5-8, image 8-16. Under four bytes the body is empty, and so are
  // all three parts.
  const size_t metadataEnd = std::min<size_t>(rest, head >= 2 ? (size_t(bytes[0]) << 8 | bytes[1]) : rest);
  const size_t thumbnailEnd = std::min<size_t>(rest, metadataEnd + (head >= 4 ? (size_t(bytes[2]) << 8 | bytes[3]) : 0));
  const char *body = data + head;

  const QString package = dir.filePath(QStringLiteral("in.zacloudasset"));
  // Clears what the previous input left, so the result depends on this input alone.
  QDir(package).removeRecursively();
  QDir().mkpath(package);
  writeFile(package + QStringLiteral("/Metadata.json"), body, metadataEnd);
  writeFile(package + QStringLiteral("/Thumbnail.png"), body + metadataEnd, thumbnailEnd - metadataEnd);
  writeFile(package + QStringLiteral("/Image.png"), body + thumbnailEnd, rest - thumbnailEnd);

  ZAMediaDocument document;
  if (document.readFromPath(package)) {
    check(document.getRating() <= 5);
    VQDocumentError error;
    check(bool(document.dataOfType(QStringLiteral("json"), &error)) == bool(document.metadata()));
    // The result is dropped: the call is here to run the image code on arbitrary bytes.
    document.thumbnailImage();
    if (const std::optional<QStringList> titles = document.getProjectPath())
      if (const std::optional<QString> encoded = ZAModule::generateProjectPathWithComponents(*titles))
        check(titles->isEmpty() || ZAModule::decodeProjectPath(*encoded) == *titles);
    const QString copy = dir.filePath(QStringLiteral("out.zacloudasset"));
    QDir(copy).removeRecursively();
    check(document.saveTo(copy));
    ZAMediaDocument reread;
    check(reread.readFromPath(copy));
    check(reread.metadata() == document.metadata());
    check(reread.imageData() == document.imageData());
    check(reread.thumbnailData() == document.thumbnailData());
  }

  ZAProjectDocument project;
  // Takes the whole input, length bytes included. Reading must succeed for any bytes; only the
  // tree may be absent.
  check(project.readFromData(QByteArray(data, qsizetype(size)), ZAProjectDocument::typeName()));
  if (const std::shared_ptr<ProjectTree> tree = project.getProjectTree()) {
    const std::optional<QByteArray> json = project.dataOfType(ZAProjectDocument::typeName());
    check(bool(json));
    ZAProjectDocument again;
    check(again.readFromData(*json, ZAProjectDocument::typeName()));
    // Trees are compared by their written bytes, so writing must give the same output each time.
    check(again.getProjectTree() && again.dataOfType(ZAProjectDocument::typeName()) == json);
  }
  return 0;
}
