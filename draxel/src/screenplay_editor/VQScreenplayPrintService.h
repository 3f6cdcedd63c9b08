#pragma once
// The screenplay's printing, made by the print module (see
// kit/VQPrintModule.h): its pages are laid out on the printer itself.

class QString;
class QWidget;

struct VQScreenplayPrintService {
  // Prints Fountain text as screenplay pages through the presenter's print
  // panel (VQScreenplayPrinter::print); false when cancelled or not printed.
  bool (*print)(const QString &text, QWidget *parent);

  // Null (reported) when the print module cannot be loaded.
  static const VQScreenplayPrintService *shared();
};
#define VQ_SCREENPLAY_PRINT_SERVICE_ENTRY "vq_screenplay_print_service"
