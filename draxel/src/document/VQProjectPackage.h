#pragma once
// The "vqproj" package of a project: "library", the engine archive of the
// project model (library, settings, tag tree), and "ui-settings", the saved
// interface state with every object reference turned into an id.

#include "document/VQProjectSettings.h"
#include "kit/VQPackageDocument.h"
#include "kit/VQPackageStore.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class VQObject;
class VQStory;

using VQProjectError = VQDocumentError;

namespace VQProjectPackage {
inline const QString kTypeName = QStringLiteral("Velmora Project");
inline const QString kExtension = QStringLiteral("vqproj");
inline const QString kLibraryEntry = QStringLiteral("library");
inline const QString kUISettingsEntry = QStringLiteral("ui-settings");
constexpr int kUnknownTypeCode = 1;
constexpr int kUnreadableCode = 2;

// What the document keeps from a package besides what goes into the story.
struct Contents {
  std::shared_ptr<VQObject> settings; // the stored engine settings, or none
  QVariant inspectorSettings;         // invalid when not saved
  QVariant timelineSettings;
};

// The two files of the package; none with the type error for another type.
std::optional<VQPackageStore::Entries> entries(const QString &typeName, VQStory &story,
                                               const VQProjectSettings &settings, const QVariant &inspectorSettings,
                                               const QVariant &timelineSettings, VQProjectError *error = nullptr);

// Reads a package into the story (tags, library, library pane settings).
// A damaged package leaves the story as it was and answers none.
std::optional<Contents> read(const QString &packagePath, const QString &typeName, VQStory &story,
                             VQProjectError *error = nullptr);
} // namespace VQProjectPackage
