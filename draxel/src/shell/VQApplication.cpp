/*
 * Starts QApplication with the arguments and finds the running instance by a checked cast.
 */
#include "shell/VQApplication.h"

VQApplication::VQApplication(int &argc, char **argv) : QApplication(argc, argv) {}

VQApplication *VQApplication::current() { return qobject_cast<VQApplication *>(QCoreApplication::instance()); }
