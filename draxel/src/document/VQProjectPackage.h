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
  // What reading lost (damage) or may have lost (a newer version), for the
  // user; empty when the package read whole.
  QString lossNotice;
  bool damaged = false;       // parts of the library read as absent
  bool newerVersion = false;  // written by a newer version of the program
};

// The largest "ui-settings" read; the library's bound is its archive's own
// length (no larger than the package store's limit).
constexpr qint64 kUISettingsLimit = qint64(64) << 20;

// The two files of the package; none with the type error for another type.
std::optional<VQPackageStore::Entries> entries(const QString &typeName, VQStory &story,
                                               const VQProjectSettings &settings, const QVariant &inspectorSettings,
                                               const QVariant &timelineSettings, VQProjectError *error = nullptr);

// Reads a package into the story (tags, library, library pane settings).
// A package that cannot be read leaves the story as it was and answers none;
// a "library" whose size is not its archive's, or past the store's limit, is
// refused before it is read. One read with losses answers them in lossNotice.
std::optional<Contents> read(const QString &packagePath, const QString &typeName, VQStory &story,
                             VQProjectError *error = nullptr);
} // namespace VQProjectPackage
