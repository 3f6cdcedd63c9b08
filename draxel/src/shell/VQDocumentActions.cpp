/*
 * Each command works on the document passed in, and nothing here keeps state between calls. Saving
 * turns a failure into an alert, project settings run on a copied map with an adapter that carries
 * edits back to the document, and preferences go to a shared controller whose completion handler
 * leads to prefsChanged. That function then refreshes the screenplay editor and the inspector,
 * allowing for a document that has no window controller.
 */
#include "shell/VQDocumentActions.h"

#include "document/VQDocument.h"
#include "document/VQProjectSettings.h"
#include "inspector/VQInspectorViewController.h"
#include "kit/VQPresenter.h"
#include "screenplay_editor/VQScreenplayEditorWindowController.h"
#include "shell/VQPreferencesCtrl.h"
#include "shell/VQProjectSettingsCtrl.h"
#include "shell/VQWindowController.h"

namespace {
class SettingsTarget : public VQProjectSettingsDocument {
public:
  explicit SettingsTarget(VQDocument &document) : document_(document) {}
  QVariantMap projectSettingsDict() const override { return document_.projectSettings()->dict(); }
  void setDisplayName(const QString &name) override { document_.setDisplayName(name); }
  void updateProjectSettings(const QVariantMap &settings) override { document_.updateProjectSettings(settings); }
  void importScreenplay(const QUrl &url) override { document_.importScreenplay(url); }

private:
  VQDocument &document_;
};
} // namespace

namespace VQDocumentActions {

bool save(VQDocument &document) {
  VQDocumentError error;
  if (document.save(&error))
    return true;
  // A failure without a message shows no alert; the caller still gets false.
  if (!error.message.isEmpty())
    VQPresenter::shared().displayError(QObject::tr("The project could not be saved."), error.message,
                                       document.presenterParent());
  return false;
}

void showProjectSettings(VQDocument &document) {
  QVariantMap settings = document.projectSettings()->dict();
  // The title goes into the local copy only, so the controller finds it beside the other settings.
  settings.insert(kVQProjectTitle, document.displayName());
  VQProjectSettingsCtrl controller(settings);
  SettingsTarget target(document);
  controller.openModalForDocument(&target, QString());
}

void showPreferences(VQDocument &document) {
  // The handler may run after the document is gone; the guarded pointer is then null and the
  // change is dropped.
  QPointer<VQDocument> guarded(&document);
  VQPreferencesCtrl::sharedInstance().showWithCompletionHandler([guarded](bool changed) {
    if (guarded)
      prefsChanged(*guarded, changed);
  });
}

void prefsChanged(VQDocument &document, bool changed) {
  if (!changed)
    return;
  VQWindowController *windows = windowControllerOf(document);
  if (VQScreenplayEditorWindowController *screenplay = windows ? windows->screenplayEditorWindowController() : nullptr)
    screenplay->screenplayEditorViewController()->reloadPreferences();
  // A first entry that is no story node converts to a null pointer, so it takes the same branch as
  // an empty selection.
  const QVariantList &selection = document.selection();
  if (!selection.isEmpty() && selection.first().value<VQStoryNodePtr>())
    document._refreshInspector();
  else if (windows)
    windows->inspectorViewController()->refresh();
}

} // namespace VQDocumentActions
