// The project window's Open command: another project is chosen from the
// welcome window, which every project shares.

#include "document/VQDocument.h"
#include "document/VQNewProjectSettings.h"

void VQDocument::openDocument(QObject *) { VQNewProjectSettings::showChooser(); }
