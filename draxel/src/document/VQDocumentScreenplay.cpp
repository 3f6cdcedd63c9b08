// Screenplays brought into the project: a new empty one from the editor, and
// Fountain files; the new node then shows in the current tab and the editor.

#include "document/VQDocument.h"
#include "document/VQDocumentWindows.h"
#include "document/VQScreenplayMerge.h"
#include "kit/VQPresenter.h"
#include "kit/VQUndoManager.h"
#include "library/VQEngineBridge.h"
#include "library/VQTagNode.h"
#include "library/VQLibrary.h"
#include "story/VQScreenplayTitlePage.h"
#include "story/VQStory.h"
#include "story/VQStoryStructure.h"
#include "document/VQTimelineTab.h"
#include "timeline_model/VQTimelineModel.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_fountain_structure.h"
#include "vqtimeline/vq_screenplay.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>

void VQDocument::showScreenplayNode(const VQScreenplayUpdate &update, QObject *editor) {
  updateAssets({{QStringLiteral("AssetList"), update.assetList}});
  const auto library = story_->library();
  const vq_sptr<zi_library> engine = library ? library->library() : nullptr;
  const vq_sptr<zi_storynode> node = engine ? engine->_node(update.nodeId) : nullptr;
  if (node) {
    if (VQTimelineTab *current = currentTimelineTab()) {
      current->setRepresentedObject(VQTimelineModel::newWithNode(VQObject::newWithObject(node), currentLibraryObject()));
      current->zoomTimelineToFit(this);
    }
  }
  if (windows_) windows_->showInScreenplayEditor(node ? VQVariantFromObject(VQObject::newWithObject(node)) : QVariant(), editor);
}

void VQDocument::addNewScreenplay(QObject *sender) {
  if (!windows_ || !windows_->isScreenplayEditor(sender)) return;
  const QStringList levels =
      VQNewScreenplayLevels(story_->structure() ? story_->structure()->levels() : QStringList());
  std::vector<vq_sptr<zi_object>> names;
  for (const QString &level : levels) names.push_back(zi_string::create(level.toUtf8().constData()));
  const auto library = story_->library();
  const auto update = VQNewScreenplayUpdate(library ? library->rootNode() : nullptr,
                                            zi_screenplay::boilerplate_with_structure(vq_array_from(names)));
  // An empty level list makes a boilerplate without a node: nothing to add.
  if (!update) return;
  showScreenplayNode(*update, sender);
}

void VQDocument::importFountain(QObject *) {
  VQOpenPanel panel;
  panel.message = QStringLiteral("Import Fountain Screenplay");
  panel.fileTypes = {QStringLiteral("fountain"), QStringLiteral("txt")};
  const QStringList chosen =
      VQPresenter::shared().runOpenPanel(panel, windows() ? windows()->window() : nullptr);
  importScreenplay(chosen.isEmpty() ? QUrl() : QUrl::fromLocalFile(chosen.first()));
}

void VQDocument::importScreenplay(const QUrl &url) {
  if (url.isEmpty()) return;
  const QString path = url.toLocalFile();
  // The importer makes an empty show of a file it cannot read; that would
  // still replace the path setting and clear the undo history.
  const QFileInfo file(path);
  if (!file.isFile() || !file.isReadable()) {
    qWarning("importScreenplay: cannot read %s", qPrintable(path));
    return;
  }
  const double rate = projectFrameRate();
  const auto library = story_->library();
  const auto update = VQImportedScreenplayUpdate(
      library ? library->rootNode() : nullptr,
      import_fountain_withstructure(zi_string::create(path.toUtf8().constData()), nullptr, nullptr, rate), url, rate);
  if (!update) {
    qWarning("importScreenplay: nothing imported from %s", qPrintable(path));
    return;
  }
  showScreenplayNode(*update, nullptr);
  updateProjectSettings({{kVQProjectScreenplayPath, path}});
  // An import cannot be undone, and nothing before it can be either.
  undoManager()->removeAllActions();
}

QString VQDocument::proposedProjectName(const QString &screenplayPath) {
  QFile file(screenplayPath);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  // Named as the import names its show: the title page's Title, else the file.
  const QString title = VQScreenplayTitlePage::read(QString::fromUtf8(file.readAll())).titleName().trimmed();
  return title.isEmpty() ? QFileInfo(screenplayPath).completeBaseName() : title;
}

void VQDocument::exportScreenplay(QObject *sender) {
  if (windows_) windows_->exportScreenplay(sender);
}
