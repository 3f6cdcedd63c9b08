#pragma once

#include "export/VQExportWindowController.h"

#include <QWidget>

// The shared export window without its modal loop for one test. Its window is
// application-modal: left open, it would block every later test's input.
class SharedExporterScope {
public:
  SharedExporterScope() : exporter_(VQExportWindowController::sharedExporter()) { exporter_.setModalLoopEnabled(false); }
  ~SharedExporterScope() {
    exporter_.closePressed();
    exporter_.setModalLoopEnabled(true);
  }
  SharedExporterScope(const SharedExporterScope &) = delete;
  SharedExporterScope &operator=(const SharedExporterScope &) = delete;

  VQExportWindowController &exporter() { return exporter_; }

private:
  VQExportWindowController &exporter_;
};
