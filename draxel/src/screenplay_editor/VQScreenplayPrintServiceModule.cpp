// The print module's entry for the screenplay.
#include "kit/VQPrintModule.h"
#include "screenplay_editor/VQScreenplayPrintService.h"
#include "screenplay_editor/VQScreenplayPrinter.h"

namespace {
bool print(const QString &text, QWidget *parent) {
  VQScreenplayPrinter printer(text);
  return printer.print(parent);
}

const VQScreenplayPrintService kService{&print};
} // namespace

VQ_MODULE_ENTRY(vq_screenplay_print_service, kService)
