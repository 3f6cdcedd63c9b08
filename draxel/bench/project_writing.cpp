/*
 * Helpers for command-line tools that build a project package: runWriter sets up the process and
 * calls the tool's write function, which can make media, import it, find a shot and save. Failures
 * are printed through fail, whose constant false lets a caller report and return in one statement.
 * The environment has to be prepared before the application object exists, and a document needs
 * its media imported before an edit can refer to it.
 */
#include "project_writing.h"

#include "story/VQStory.h"
#include "library/VQLibrary.h"
#include "library/VQObject.h"
#include "document/VQProjectPackage.h"
#include <QApplication>
#include <QTemporaryDir>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <cstdio>

namespace project_writing {

bool fail(const char *tool, const QString &message) {
  std::fprintf(stderr, "%s: %s\n", tool, qPrintable(message));
  return false;
}

bool ffmpeg(const char *tool, const QStringList &arguments, const QString &output) {
  QProcess run;
  // The output goes last, since ffmpeg applies options to the file that follows them; -n makes it
  // refuse to overwrite an existing file.
  run.start(QStringLiteral("ffmpeg"), QStringList{"-loglevel", "error", "-n"} + arguments + QStringList{output});
  // A program that cannot start also ends here, because waitForFinished then returns false. The
  // limit is 300,000 ms, five minutes.
  if (!run.waitForFinished(300000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
    return fail(tool, "ffmpeg could not write " + output + ": " + QString::fromLocal8Bit(run.readAllStandardError()));
  return true;
}

std::vector<VQStoryNodePtr> importMedia(const char *tool, VQDocument &doc, const QStringList &paths) {
  const VQStoryNodePtr root = doc.story()->library()->rootNode();
  QList<QUrl> urls;
  for (const QString &path : paths) urls << QUrl::fromLocalFile(path);
  // The log gains one entry per import, finished once no import is open.
  const qsizetype imports = doc.importLog().assets().size();
  doc.importAssetsFromURLs(urls, root, -1, nullptr, std::nullopt);
  // The count was taken before the import began, so earlier entries do not end the wait: with 2 in
  // the log, it waits for 3.
  const bool done = spinUntil(
      [&] { return doc.importLog().assets().size() == imports + 1 && doc.importLog().importId() == -1; }, 300000);
  if (!done) return fail(tool, "the import did not finish"), std::vector<VQStoryNodePtr>{};
  std::vector<VQStoryNodePtr> nodes;
  for (const QString &path : paths) {
    // Only the last suffix is dropped, so "take.v2.mov" is looked up as "take.v2".
    const QString name = QFileInfo(path).completeBaseName();
    VQStoryNodePtr found;
    for (const VQStoryNodePtr &child : root->children())
      if (child->name() == name && child->asset() && child->asset()->status == 0) found = child;
    if (!found) return fail(tool, path + " was not imported"), std::vector<VQStoryNodePtr>{};
    nodes.push_back(found);
  }
  return nodes;
}

// Goes down through the first container child at each level and stops at a node that has none,
// which is the root itself if it holds no containers.
VQStoryNodePtr deepestStoryNode(const VQStoryNodePtr &root) {
  VQStoryNodePtr node = root;
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (const VQStoryNodePtr &child : node->children())
      if (child->isStoryContainer()) {
        node = child;
        deeper = true;
        break;
      }
  }
  return node;
}

void prepareEnvironment(const QString &scratch) {
  // The program's defaults go to a scratch folder, never the user's.
  qputenv("XDG_CONFIG_HOME", (scratch + "/config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", (scratch + "/data").toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", scratch.toLocal8Bit());
  // Qt picks its platform plugin when QApplication is constructed, so this must be set earlier.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool installShotAndSave(const char *tool, VQDocument &doc, const VQStoryNodePtr &shot,
                        const std::shared_ptr<VQObject> &edited, const QString &title, const QString &packagePath) {
  // The edit and the selection come before the save and stay in the document if saving fails.
  doc.updateAssets({{"AssetList", QVariantList{VQVariantFromObject(edited)}}, {"title", title}});
  doc.selectNodes({shot}, nullptr, true, QStringLiteral("selected.storyNode"));
  VQDocumentError error;
  if (!doc.saveTo(packagePath, &error)) return fail(tool, "saving failed: " + error.message);
  return true;
}

int runWriter(int argc, char **argv, const char *tool, const std::function<bool(const QString &)> &write) {
  // Declared before the application, so the folder is removed only after the application is
  // destroyed.
  QTemporaryDir home;
  prepareEnvironment(home.path());
  QApplication app(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  // Qt has already taken out its own options, such as -platform, leaving the program name and the
  // path. Exit code 2 means wrong usage, 1 a failed write.
  if (arguments.size() != 2) {
    std::fprintf(stderr, "usage: %s OUT.%s\n", tool, qPrintable(VQProjectPackage::kExtension));
    return 2;
  }
  return write(QFileInfo(arguments[1]).absoluteFilePath()) ? 0 : 1;
}

} // namespace project_writing
