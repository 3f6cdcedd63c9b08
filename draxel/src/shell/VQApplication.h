#pragma once
// The program's application object. It carries the theme's style sheet.
#include <QApplication>
#include <QPointer>

#include "theme/VQStyleSheet.h"

class VQApplication : public QApplication {
  Q_OBJECT
public:
  VQApplication(int &argc, char **argv);

  // The running application object, or null when it is not a VQApplication.
  static VQApplication *current();

  // Hides QApplication's text style sheet: the windows read the theme's.
  VQStyleSheet *styleSheet() const { return styleSheet_; }
  void assignStyleSheet(VQStyleSheet *sheet) { styleSheet_ = sheet; }

private:
  QPointer<VQStyleSheet> styleSheet_;
};
