// Checks and waits shared by the programs that the acceptance tests drive
// under an X server: each check prints its line, the failures decide the
// exit status.
#pragma once

#include "../tests/event_waits.h"
#include "document/VQDocument.h"
#include "kit/VQOperationQueue.h"
#include "story/VQStoryNode.h"

#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QScreen>
#include <QGuiApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace driver {
inline int failures = 0;

inline void check(bool condition, const char *what) {
  std::fprintf(stderr, "%s: %s\n", condition ? "ok" : "FAILED", what);
  if (!condition) ++failures;
}

// The value after a flag on the command line; empty when the flag is absent.
inline QString argumentAfter(const QStringList &arguments, const QString &flag) {
  const qsizetype at = arguments.indexOf(flag);
  return at >= 0 ? arguments.value(at + 1) : QString();
}

using ::spinUntil;

// Lets queued work run for a while with nothing to wait for.
inline void settle(int ms) { spinUntil([] { return false; }, ms); }

// The whole screen into the folder the test asked for, when it asked for one.
inline void saveShot(const QString &folder, const QString &name) {
  if (folder.isEmpty()) return;
  if (QScreen *screen = QGuiApplication::primaryScreen())
    screen->grabWindow(0).toImage().save(QDir(folder).filePath(name));
}

// Whether the viewer shows a colourful picture (the test movie's bars), not
// a black or grey field.
inline bool showsPicture(const QImage &image) {
  int colourful = 0;
  for (int y = 0; y < image.height(); y += 5)
    for (int x = 0; x < image.width(); x += 5) {
      const QColor c = image.pixelColor(x, y);
      const int spread = std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
      if (spread > 60) ++colourful;
    }
  return colourful > 50;
}

// The imported movie's node: named after its file.
inline VQStoryNodePtr findMovieNode(const VQStoryNodePtr &node, const QString &name) {
  if (!node) return nullptr;
  if (node->asset() && node->isPlayable() && node->name().startsWith(name)) return node;
  for (const VQStoryNodePtr &child : node->children())
    if (VQStoryNodePtr found = findMovieNode(child, name)) return found;
  return nullptr;
}

// Imports have read their media: the import queue is empty and the readings'
// last updates have run on the main thread.
inline bool importsSettled(VQDocument &document) {
  return document.importQueue().operationCount() == 0 && VQOperationQueue::mainQueue().operationCount() == 0;
}
} // namespace driver
