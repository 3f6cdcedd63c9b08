#include "document/VQProjectPackage.h"

#include "document/VQUISettingsArchive.h"
#include "document/VQUISettingsIds.h"
#include "document/zi_document.h"
#include "library/VQLibrary.h"
#include "library/VQObject.h"
#include "story/VQStory.h"

#include "vqbase/vq_coder.h"
#include "vqbase/vq_data.h"
#include "vqbase/vq_dict_builder.h"

#include <QFileInfo>
#include <QtDebug>

namespace VQProjectPackage {
namespace {
const QString kLibrarySettings = QStringLiteral("librarySettings");
const QString kInspectorSettings = QStringLiteral("inspectorSettings");
const QString kTimelineSettings = QStringLiteral("timelineSettings");

bool setError(VQProjectError *error, int code, const QString &message) {
  if (error) *error = VQProjectError{QStringLiteral("Velmora"), code, message};
  return false;
}
bool typeError(VQProjectError *error) {
  return setError(error, kUnknownTypeCode, QStringLiteral("Unknown Document Type"));
}
} // namespace

std::optional<VQPackageStore::Entries> entries(const QString &typeName, VQStory &story,
                                               const VQProjectSettings &settings, const QVariant &inspectorSettings,
                                               const QVariant &timelineSettings, VQProjectError *error) {
  if (typeName != kTypeName) {
    typeError(error);
    return std::nullopt;
  }
  const vq_sptr<zi_tag> tags = story.readTagNodes(story.tags());
  const vq_sptr<zi_library> library = story.library() ? story.library()->library() : vq_sptr<zi_library>();
  const vq_sptr<zi_object> engineSettings = settings.vqdict()->base();
  const vq_sptr<zi_document> document = zi_document::create(vq_dict_of({{zi_document::kLibraryKey(), library},
                                                                        {zi_document::kTagKey(), tags},
                                                                        {zi_document::kSettingsKey(), engineSettings}}));
  const vq_sptr<zi_data> archive = zi_coder::encode_object(document);
  VQPackageStore::Entries out;
  out.insert(kLibraryEntry, archive ? QByteArray(reinterpret_cast<const char *>(archive->_bytes()),
                                                 qsizetype(archive->_length()))
                                    : QByteArray());
  QVariantMap ui{{kLibrarySettings, VQUISettingsIds::replaceNodesWithUIDs(story.uiSettings())}};
  if (inspectorSettings.isValid()) ui.insert(kInspectorSettings, inspectorSettings);
  if (timelineSettings.isValid()) ui.insert(kTimelineSettings, timelineSettings);
  out.insert(kUISettingsEntry, VQUISettingsArchive::encode(ui));
  return out;
}

std::optional<Contents> read(const QString &packagePath, const QString &typeName, VQStory &story,
                             VQProjectError *error) {
  if (typeName != kTypeName || !QFileInfo(packagePath).isDir()) {
    typeError(error);
    return std::nullopt;
  }
  // The package is named in the error: the welcome window is gone by now, so
  // a silent failure would show the user nothing.
  const auto unreadable = [&](const QString &why) {
    qWarning("error loading project");
    setError(error, kUnreadableCode,
             QStringLiteral("The project \"%1\" could not be opened: %2.").arg(QFileInfo(packagePath).fileName(), why));
    return std::nullopt;
  };
  VQPackageStore::Entries files;
  QString readError;
  if (!VQPackageStore::read(packagePath, {kLibraryEntry, kUISettingsEntry}, &files, &readError))
    return unreadable(readError);
  if (!files.contains(kLibraryEntry)) return unreadable(QStringLiteral("its library is missing"));
  const QByteArray bytes = files.value(kLibraryEntry);
  const vq_sptr<zi_data> data =
      vq_data_create(reinterpret_cast<const uint8_t *>(bytes.constData()), uint64_t(bytes.size()), nullptr);
  const vq_sptr<zi_document> document = vq_query<zi_document>(zi_coder::decode_object(data));
  if (!document) return unreadable(QStringLiteral("its library is damaged"));

  if (document->_tag()) story.setTags(story.readTags(document->_tag()));
  story.setLibrary(VQLibrary::libraryWithLibrary(document->_library(), story.shared_from_this()));
  Contents contents;
  if (const vq_sptr<zi_dict> settings = document->_settings()) contents.settings = VQObject::newWithObject(settings);

  if (files.contains(kUISettingsEntry)) {
    QString uiError;
    const auto ui = VQUISettingsArchive::decode(files.value(kUISettingsEntry), &uiError);
    if (!ui) qWarning("error loading ui-settings (readFromFileWrapper): %s", qPrintable(uiError));
    const QVariantMap state = ui.value_or(QVariantMap());
    contents.inspectorSettings = state.value(kInspectorSettings);
    contents.timelineSettings = state.value(kTimelineSettings);
    if (state.contains(kLibrarySettings))
      story.setUiSettings(VQUISettingsIds::replaceUIDsWithNodes(story, state.value(kLibrarySettings).toMap()));
  }
  return contents;
}
} // namespace VQProjectPackage
