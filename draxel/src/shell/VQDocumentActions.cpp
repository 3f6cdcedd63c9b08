#include "shell/VQDocumentActions.h"

#include "document/VQDocument.h"
#include "document/VQProjectSettings.h"
#include "document/VQShowSettings.h"
#include "inspector/VQInspectorViewController.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "kit/VQPresenter.h"
#include "shell/VQPreferencesCtrl.h"
#include "shell/VQProjectSettingsCtrl.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"

namespace {
class SettingsTarget : public VQProjectSettingsDocument {
public:
  explicit SettingsTarget(VQDocument &document) : document_(document) {}
  QVariantMap projectSettingsDict() const override { return document_.projectSettings()->dict(); }
  void setDisplayName(const QString &name) override { document_.setDisplayName(name); }
  void updateProjectSettings(const QVariantMap &settings) override {
    VQDocumentActions::updateProjectSettings(document_, settings);
  }
  // Screenplays are joined to a project by the screenplay editor.
  void importScreenplay(const QUrl &) override {}

private:
  VQDocument &document_;
};
} // namespace

namespace VQDocumentActions {

bool save(VQDocument &document) {
  VQDocumentError error;
  if (document.save(&error))
    return true;
  if (!error.message.isEmpty())
    VQPresenter::shared().displayError(QObject::tr("The project could not be saved."), error.message,
                                       document.presenterParent());
  return false;
}

void updateProjectSettings(VQDocument &document, const QVariantMap &settings) {
  const VQProjectSettingsMerge merge = VQMergeProjectSettings(document.projectSettings()->dict(), settings);
  if (!merge.changed)
    return;
  VQStory *story = document.story();
  if (story && story->library() && !merge.showSettings.isEmpty()) {
    const VQStoryNodePtr show = VQShowNodeForNode(document._startNode(), story->library()->rootNode());
    if (const auto changes = VQChangesForShowSettings(*story->library(), merge.showSettings, show);
        changes && !changes->isEmpty()) {
      QVariantList list;
      for (const auto &object : *changes)
        list << VQVariantFromObject(object);
      document.updateAssets({{QStringLiteral("AssetList"), list}, {QStringLiteral("title"), QStringLiteral("Change Format")}});
    }
  }
  document.setProjectSettings(VQProjectSettings::initWithSettings(merge.merged));
  if (document.windowController())
    document.windowController()->synchronizeWindowTitleWithDocumentName(document.displayName());
  document.updateProjectStructure(merge.merged.value(kVQProjectStructure).toString());
  document._applyProjectSettings();
  document.noteUnsavedChange();
  VQNotificationCenter::defaultCenter().post(VQProjectSettingsDidChangeNotification, &document);
}

void showProjectSettings(VQDocument &document) {
  QVariantMap settings = document.projectSettings()->dict();
  settings.insert(kVQProjectTitle, document.displayName());
  VQProjectSettingsCtrl controller(settings);
  SettingsTarget target(document);
  controller.openModalForDocument(&target, QString());
}

void showPreferences(VQDocument &document) {
  QPointer<VQDocument> guarded(&document);
  VQPreferencesCtrl::sharedInstance().showWithCompletionHandler([guarded](bool changed) {
    if (!changed || !guarded || !guarded->windowController())
      return;
    guarded->windowController()->inspectorViewController()->refresh();
  });
}

} // namespace VQDocumentActions
