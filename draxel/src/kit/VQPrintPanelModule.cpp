// The print module's entry for the print panel.
#include "kit/VQPrintModule.h"
#include "kit/VQPrintPanel.h"

#include <QPrintDialog>
#include <QPrinter>

namespace {
// The dialog works on the caller's printer, which carries the accepted settings back.
bool run(QPrinter &printer, QWidget *parent) {
  QPrintDialog dialog(&printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

// Only redirects the printer; the file gets its pages when the caller prints.
void printToPdf(QPrinter &printer, const QString &path) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
}

const VQPrintPanel kPanel{&run, &printToPdf};
} // namespace

VQ_MODULE_ENTRY(vq_print_panel, kPanel)
