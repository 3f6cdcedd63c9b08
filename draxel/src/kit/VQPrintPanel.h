#pragma once
// The presenters' print panel, made by the print module (see
// kit/VQPrintModule.h).

class QPrinter;
class QString;
class QWidget;

struct VQPrintPanel {
  // Lets the user choose where and how printer prints; false when cancelled.
  bool (*run)(QPrinter &printer, QWidget *parent);
  // Sends what printer prints to a PDF file at path: a scripted answer to the panel.
  void (*printToPdf)(QPrinter &printer, const QString &path);

  // Null (reported) when the print module cannot be loaded.
  static const VQPrintPanel *shared();
};
#define VQ_PRINT_PANEL_ENTRY "vq_print_panel"
