// A driver started as velmora starts: its environment, the application
// sharing Qt's EGL context with the engine, its name, and a session launched
// on the welcome window; then a new project with the movie given as --movie.
#pragma once

#include "driver_project.h"
#include "shell/VQApplication.h"
#include "shell/VQSingleInstance.h"
#include "shell/VQStartup.h"
#include "viewer/VQGLSharing.h"

#include <optional>

namespace driver {
class DriverProgram {
public:
  // documents: opened as velmora opens the packages named on its command line.
  DriverProgram(int &argc, char **argv, const QStringList &documents = {}) : app_(argc, argv) {
    check(VQGLSharing::shareWithEngine(), "the engine shares Qt's EGL display and context");
    VQStartup::nameApplication();
    instance_.emplace(); // the driver takes no later starts
    session_.emplace(app_, documents, *instance_);
    session_->launch();
  }

  QString argumentAfter(const QString &flag) const { return driver::argumentAfter(app_.arguments(), flag); }
  VQApplication &app() { return app_; }
  VQStartup::Session &session() { return *session_; }
  ProjectWithMovie openProjectWithMovie() {
    return driver::openProjectWithMovie(*session_, argumentAfter(QStringLiteral("--movie")));
  }

private:
  // Before the application exists: it reads the environment when made.
  struct PreparedEnvironment {
    PreparedEnvironment() { VQStartup::prepareEnvironment(); }
  } environment_;
  VQApplication app_;
  std::optional<VQSingleInstance> instance_;
  std::optional<VQStartup::Session> session_;
};
} // namespace driver
