#pragma once
// A document for library tests: takes updates as the project document does
// (the assets and story nodes of "VQObject" or "AssetList" installed through
// the library; an update with neither does nothing; the media bin rebuilt
// when asked) and records them. An
// update of kind "clickEvent" (unless "undo" is NO) registers one undo step
// on its undo manager that puts the previous library value back. It also
// records what the story views ask of a document.

#include "kit/VQUndoManager.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQLibrary.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class RecordingDocument : public VQDocumentProtocol {
public:
  explicit RecordingDocument(const std::shared_ptr<VQLibrary> &library) : library_(library) {}

  void updateAssets(const QVariantMap &change) override;
  // As the document does: the tag tree to engine tags and back, so every tag
  // node holds a value with its current name and state.
  void tagsChanged() override;
  VQStory *story() override;

  // Installs assets posted with VQAssetDidChangeNotification, as the project
  // document does, and announces every install with VQLibraryDidChangeNotification.
  void observeAssetChanges();

  struct Selection {
    QList<VQStoryNodePtr> nodes;
    QObject *view = nullptr;
    bool changeRoot = false;
    QString uiKey;
  };
  void selectNodes(const QList<VQStoryNodePtr> &nodes, QObject *view, bool changeRoot, const QString &uiKey) override {
    selections.append({nodes, view, changeRoot, uiKey});
  }
  struct Import {
    VQStoryNodePtr target;
    qint64 index = 0;
    QList<QUrl> urls;
  };
  void importAssets(const VQDragInfo &info, const VQStoryNodePtr &target, qint64 index, QObject *view) override;
  // The outline state as the project document keeps it: in the story's settings.
  void expandStoryItem(const VQStoryNodePtr &node, const QString &key) override;
  void collapseStoryItem(const VQStoryNodePtr &node, const QString &key) override;
  bool canTakeProjectName(const QString &name) const override {
    return VQDocumentProtocol::canTakeProjectName(name) && !takenProjectNames.contains(name);
  }
  void rename(const QString &name) override { renames.append(name); }
  void updateProjectSettings(const QVariantMap &settings) override { projectSettings.append(settings); }

  VQUndoManager undoManager;
  QList<QVariantMap> changes; // the updates that installed something
  QStringList titles;
  int mediaUpdates = 0; // updates that rebuilt the media bin ("updateMedia" YES)
  int tagChanges = 0;
  QList<Selection> selections;
  QList<Import> imports;
  QStringList expandCalls; // "+name" expanded, "-name" collapsed
  QSet<QString> takenProjectNames;
  QStringList renames;
  QList<QVariantMap> projectSettings;

private:
  void install(const QVariantMap &change);
  // Puts a library value back through the library, registering the way back.
  void restore(const vq_sptr<zi_library> &previous);
  void announce();
  std::shared_ptr<VQLibrary> library_;
};
