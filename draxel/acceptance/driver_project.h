// The start every project driver shares: the program's session as velmora
// starts it, and a new project made from the welcome window.
#pragma once

#include "driver_checks.h"
#include "document/VQDocument.h"
#include "shell/VQAppDelegate.h"
#include "shell/VQProjectFrontEnd.h"
#include "shell/VQStartup.h"
#include "shell/VQWelcomeCtrl.h"

#include <QPushButton>
#include <QStringList>

namespace driver {
// The value after a "--name" argument; empty when the argument is missing.
inline QString argumentValue(const QStringList &arguments, const char *name) {
  const qsizetype at = arguments.indexOf(QLatin1String(name));
  return at < 0 ? QString() : arguments.value(at + 1);
}

// Create Project on the welcome window; the new project's document with its
// windows, or null (the failure is checked).
inline VQDocument *openNewProject(VQStartup::Session &session) {
  session.launch();
  VQWelcomeCtrl &welcome = *session.delegate().welcomeCtrl();
  spinUntil([&] { return welcome.window()->isVisible(); });
  welcome.chooseButton()->click();
  VQDocument *document = nullptr;
  check(spinUntil([&] { return (document = session.frontEnd().documentAt(0)) && document->windowController(); }),
        "a project opens");
  return document;
}
} // namespace driver
