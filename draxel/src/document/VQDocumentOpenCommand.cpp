// The project window's Open command: another project is chosen from the
// welcome window, which every project shares.

#include "document/VQDocument.h"
#include "shell/VQWelcomeCtrl.h"

void VQDocument::openDocument(QObject *) { VQWelcomeCtrl::sharedWelcomeCtrl().show(); }
