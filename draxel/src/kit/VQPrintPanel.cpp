/*
 * Looks up the print module's function table once and keeps the answer, null included, so a failed
 * load is not tried again.
 */
#include "kit/VQPrintPanel.h"

#include "kit/VQPrintModule.h"

const VQPrintPanel *VQPrintPanel::shared() {
  static const VQPrintPanel *const panel = VQPrintModule.table<VQPrintPanel>(VQ_PRINT_PANEL_ENTRY);
  return panel;
}
