#pragma once
// Helpers shared by the program tests.

#include "event_waits.h"

#include <QCoreApplication>

#include <functional>

// Runs every event already posted (one turn of the loop, plus what it posts).
inline void vqTurnEventLoop() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents();
}
