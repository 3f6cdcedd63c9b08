#pragma once
// What the project-writing tools share: media written with the ffmpeg
// program, imported the way the library imports it, and the shot a new
// project's timeline edits go to.

#include "../tests/event_waits.h"
#include "document/VQDocument.h"
#include "story/VQStoryNode.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace project_writing {
// Prints "<tool>: message" on standard error; false.
bool fail(const char *tool, const QString &message);
using ::spinUntil;
// Runs ffmpeg with these arguments (after -loglevel error -n).
bool ffmpeg(const char *tool, const QStringList &arguments, const QString &output);
// The files read into the library's root in one import; their nodes in the
// files' order, none when one was not imported.
std::vector<VQStoryNodePtr> importMedia(const char *tool, VQDocument &doc, const QStringList &paths);
// The story node at the bottom of the new project's chain of levels: its first shot.
VQStoryNodePtr deepestStoryNode(const VQStoryNodePtr &root);
// A scratch configuration, the offscreen platform unless one is set.
void prepareEnvironment(const QString &scratch);
// Installs the edited shot asset in one step of that title, selects the shot
// and saves the package; false with the reason on standard error.
bool installShotAndSave(const char *tool, VQDocument &doc, const VQStoryNodePtr &shot,
                        const std::shared_ptr<VQObject> &edited, const QString &title, const QString &packagePath);
// A tool's whole run: a scratch home, the application, one OUT package
// argument handed to write as an absolute path.
int runWriter(int argc, char **argv, const char *tool, const std::function<bool(const QString &)> &write);
} // namespace project_writing
