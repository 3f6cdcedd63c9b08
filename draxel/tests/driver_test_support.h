#pragma once
// Programs the tests start under an X server (xvfb-run): the environment they
// run in, kept apart from the user's own settings, data and sound device.
#include <QProcessEnvironment>
#include <QTemporaryDir>

QProcessEnvironment xServerDriverEnvironment(const QTemporaryDir &home);
