#include "export/VQExportWindowController.h"

VQExportWindowController &VQExportWindowController::sharedExporter() {
  static VQExportWindowController *const shared = new VQExportWindowController;
  return *shared;
}
