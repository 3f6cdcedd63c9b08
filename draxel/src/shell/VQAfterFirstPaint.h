#pragma once
// Work that must not hold up the first window's first paint (a file written
// to disk, say): run once that paint is done, or after a while at the latest
// when the window is never painted (hidden before it was, or never shown).
#include <QWidget>

#include <functional>

namespace VQAfterFirstPaint {
// The work is dropped, unrun, if owner goes first: what it uses may have gone
// with it.
void run(QWidget *window, QObject *owner, std::function<void()> work, int latestMs = 2000);
}
