#pragma once
// Work that must not run inside a modal dialog's or a pop-up's own event loop.

#include <functional>

namespace VQOutsideModalLoops {
// Runs `action` once the program is back in its main event loop: the open
// modal dialogs are rejected and pop-ups closed first, then it runs when their
// loops have returned. Closing a project from inside such a loop destroys the
// window the dialog belongs to while the dialog's own frame still holds it.
// A wait that no dismissal ends (an export window's) gets `patienceMs`; after
// that the action runs where it is.
void run(std::function<void()> action, int patienceMs = 2000);
} // namespace VQOutsideModalLoops
