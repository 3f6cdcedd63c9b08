/*
 * Fetches the print module's function table on the first call and keeps the result, null included,
 * for later ones.
 */
#include "screenplay_editor/VQScreenplayPrintService.h"

#include "kit/VQPrintModule.h"

const VQScreenplayPrintService *VQScreenplayPrintService::shared() {
  static const VQScreenplayPrintService *const service =
      VQPrintModule.table<VQScreenplayPrintService>(VQ_SCREENPLAY_PRINT_SERVICE_ENTRY);
  return service;
}
