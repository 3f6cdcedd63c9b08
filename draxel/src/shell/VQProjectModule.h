#pragma once
// The project side of the program (documents, project windows, the engine)
// lives in a module loaded once the welcome window has painted, or with the
// first project asked for before that: the program starts without it.
#include <QObject>

class VQAppDelegate;

struct VQProjectModuleTable {
  // The program's documents, installed as the shell's documents while they live.
  QObject *(*makeFrontEnd)(VQAppDelegate *delegate);
  // Ends the engine's command ports (renders still running) before the
  // display they draw on goes with the application.
  void (*closeEngine)();
};

namespace VQProjectModule {
// The module's table, loaded on first call; null when it cannot be loaded
// (reported). A program that links the project side whole uses its own.
const VQProjectModuleTable *table();
// The table when the module has been loaded, else null; never loads it.
const VQProjectModuleTable *loadedTable();
} // namespace VQProjectModule
