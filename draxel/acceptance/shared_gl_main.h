// The start of a program that draws with the engine in Qt's windows: the
// application, then the engine sharing Qt's EGL context, before the body runs.
#pragma once

#include "shell/VQStartup.h"
#include "viewer/VQGLSharing.h"

#include <QApplication>

#include <cstdio>

template <typename Body> int runWithSharedGL(int &argc, char **argv, Body body) {
  VQStartup::prepareEnvironment();
  QApplication app(argc, argv);
  if (!VQGLSharing::shareWithEngine()) {
    std::fputs("the engine cannot share Qt's EGL context\n", stderr);
    return 2;
  }
  return body();
}
