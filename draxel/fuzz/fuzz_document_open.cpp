// Arbitrary bytes as a project package (see package_bytes.h) opened by a
// project document, which then makes its window and restores the saved
// state: opening fails or restores what it can, and never crashes.

#include "document/VQDocument.h"
#include "kit/VQDefaults.h"
#include "package_bytes.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

bool VQOpenDocumentBytes(const uint8_t *bytes, size_t size) {
  static QTemporaryDir dir;
  const QString path = dir.filePath("input.vqproj");
  if (!VQWritePackageBytes(bytes, size, path)) return false;
  VQDocument document;
  if (!document.readFromPath(path)) return false;
  document.makeWindowControllers();
  // What was restored must also save again.
  return bool(document.fileWrapperOfType(document.typeName(), nullptr));
}

#ifndef VQ_FUZZ_ENTRY_IN_TESTS
extern "C" int LLVMFuzzerInitialize(int *fuzzerArgc, char ***fuzzerArgv) {
  // Each input builds a whole project window, whose first uses fill Qt's
  // caches: a leak check after every input that allocated more than it freed
  // reruns it under LeakSanitizer (five times the time), and the weighting of
  // rare coverage costs a third more over the window's many edges. The package
  // target checks leaks of the same reading.
  VQAppendFuzzerFlags(fuzzerArgc, fuzzerArgv, {"-max_len=1048576", "-detect_leaks=0", "-entropic=0"});
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qSetMessagePattern(QStringLiteral("%{if-critical}%{message}%{endif}"));
  static int argc = 1;
  static char name[] = "fuzz_document_open";
  static char *argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  VQDefaults::enterTestMode();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  VQOpenDocumentBytes(bytes, size);
  return 0;
}
#endif
