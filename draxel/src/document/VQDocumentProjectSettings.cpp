// Project settings read from a package and applied to the panes.

#include "document/VQDocument.h"
#include "document/VQDocumentWindows.h"
#include "kit/VQNotificationNames.h"
#include "story/VQStory.h"
#include "story/VQStoryStructure.h"

void VQDocument::updateProjectStructure(const QString &text) {
  // Tests for null rather than empty: a settings dictionary without a structure entry yields a
  // null string, which leaves the current structure alone.
  if (text.isNull()) return;
  story_->setStructure(VQStoryStructure::structureWithString(VQProjectSettings::normalizedStructure(text)));
}

// The new settings must be stored first, since the steps after it read them back. The notification
// goes last, when structure and panes already match.
void VQDocument::updateProjectSettingsWithObject(const std::shared_ptr<VQObject> &settings) {
  setProjectSettings(VQProjectSettings::overDefaults(settings));
  if (windows()) windows()->synchronizeWindowTitleWithDocumentName(displayName());
  updateProjectStructure(projectSettings_->dict().value(kVQProjectStructure).toString());
  _applyProjectSettings();
  noteUnsavedChange();
  VQNotificationCenter::defaultCenter().post(VQProjectSettingsDidChangeNotification, this);
}

void VQDocument::_applyProjectSettings() {
  const QString format = projectSettings_->dict().value(kVQProjectVideoFormat).toString();
  if (windows() && !format.isEmpty()) {
    const QVariantList size = VQProjectSettings::videoResolutionTable().value(format).toList();
    // A label missing from the table gives an invalid size instead of a guessed one.
    windows()->setViewerFormat(
        size.size() == 2 ? QSize(size[0].toInt(), size[1].toInt()) : QSize());
  }
  QStringList levels = story_->structure() ? story_->structure()->levels() : QStringList();
  const qsizetype scene = levels.indexOf(QStringLiteral("Scene"));
  // Drops the top level and everything below Scene. With Project, Sequence, Scene, Shot the index
  // is 2, leaving Sequence and Scene. At index 1 or lower, or without a Scene, the list stays
  // whole.
  if (scene > 1) levels = levels.mid(1, scene);
  if (windows()) windows()->setScreenplayLevelNames(levels);
  VQNotificationCenter::defaultCenter().post(VQStoryUpdatedNotification, this, {{QStringLiteral("redraw"), true}});
}
