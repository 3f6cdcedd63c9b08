/*
 * Turns a project into the two entries of its package and back. Saving wraps library, tags and
 * settings in one engine document, encodes it, and archives the interface state apart. Loading
 * judges the library file by its size, reads and decodes it, and touches the story only once a
 * document has come out; what does not belong to the story goes back in Contents. A bad library
 * refuses the package, while bad interface state is only logged.
 */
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

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

namespace VQProjectPackage {
namespace {
const QString kLibrarySettings = QStringLiteral("librarySettings");
const QString kInspectorSettings = QStringLiteral("inspectorSettings");
const QString kTimelineSettings = QStringLiteral("timelineSettings");

// The error may be null; the message is then dropped.
bool setError(VQProjectError *error, int code, const QString &message) {
  if (error) *error = VQProjectError{QStringLiteral("Velmora"), code, message};
  return false;
}
bool typeError(VQProjectError *error) {
  return setError(error, kUnknownTypeCode, QStringLiteral("Unknown Document Type"));
}

// Why the library file cannot be read, judged from its size and its first
// bytes alone (an archive says its own length); empty when it can. Its
// length goes to archiveLength.
QString librarySizeProblem(const QString &path, qint64 *archiveLength) {
  // A missing file is no size problem: read() finds the entry absent later and says so.
  QFile file(path);
  if (!file.exists()) return QString();
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("its library cannot be read (%1)").arg(file.errorString());
  uint8_t head[16] = {};
  // A failed read gives -1 and counts as no bytes; a file shorter than the buffer passes on the
  // count it really gave.
  const qint64 got = file.read(reinterpret_cast<char *>(head), sizeof head);
  const uint64_t length = zi_coder::archive_length(head, got < 0 ? 0 : uint64_t(got));
  if (length == 0) return QStringLiteral("its library is damaged (it is no archive)");
  const qint64 size = file.size();
  // Both the length the archive claims and the size on disk must be within the limit. The claim is
  // compared unsigned, so a huge one cannot turn negative, and past this check it fits a qint64.
  // The message caps it at INT64_MAX for the same reason.
  if (length > uint64_t(VQPackageStore::DefaultEntryLimit) || size > VQPackageStore::DefaultEntryLimit)
    return QStringLiteral("its library is too large (%1 bytes)").arg(qMax(size, qint64(qMin<uint64_t>(length, INT64_MAX))));
  // A cut-off file and one with bytes after its archive both fail: 900 bytes on disk for an
  // archive of 1000 are refused.
  if (uint64_t(size) != length)
    return QStringLiteral("its library is damaged (%1 bytes where its archive has %2)").arg(size).arg(length);
  *archiveLength = qint64(length);
  return QString();
}

// Empty when the three counts are zero. With 2 absent references and 1 unknown class, the two
// texts are joined by a comma. Name and list go into one arg() call, so a "%2" in the package name
// stays as it is.
QString lossNoticeFor(const QString &packageName, const zi_coder_report &report) {
  QStringList lost;
  if (report.absent_references)
    lost << QStringLiteral("%1 reference(s) to objects that could not be found").arg(report.absent_references);
  if (report.unknown_chunks) lost << QStringLiteral("%1 value(s) of an unknown kind").arg(report.unknown_chunks);
  if (report.unknown_classes) lost << QStringLiteral("%1 unknown kind(s) of object").arg(report.unknown_classes);
  if (!lost.isEmpty())
    return QStringLiteral("\"%1\" is damaged: %2 were read as missing, so parts of the project may be lost.")
        .arg(packageName, lost.join(QStringLiteral(", ")));
  return QString();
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
  // The bytes are copied, so the entry does not depend on the archive object, which ends with this
  // function.
  out.insert(kLibraryEntry, archive ? QByteArray(reinterpret_cast<const char *>(archive->_bytes()),
                                                 qsizetype(archive->_length()))
                                    : QByteArray());
  // Nodes are saved as ids, which read() turns back with the story's help. The other two settings
  // are left out when invalid, and so come back invalid.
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
  // Sizes first: a bogus library of gigabytes is refused without being read.
  qint64 libraryLength = 0;
  const QString sizeProblem = librarySizeProblem(QDir(packagePath).filePath(kLibraryEntry), &libraryLength);
  if (!sizeProblem.isEmpty()) return unreadable(sizeProblem);
  // The entries are read in two calls, so that unreadable interface state cannot fail the library.
  VQPackageStore::Entries files, uiFiles;
  QString readError;
  if (!VQPackageStore::read(packagePath, {kLibraryEntry}, &files, &readError, libraryLength))
    return unreadable(readError);
  // Interface state that cannot be read is only interface state: the defaults stand in.
  if (!VQPackageStore::read(packagePath, {kUISettingsEntry}, &uiFiles, &readError, kUISettingsLimit))
    qWarning("error loading ui-settings (readFromFileWrapper): %s", qPrintable(readError));
  if (!files.contains(kLibraryEntry)) return unreadable(QStringLiteral("its library is missing"));
  const QByteArray bytes = files.take(kLibraryEntry);
  const vq_sptr<zi_data> data =
      vq_data_create(reinterpret_cast<const uint8_t *>(bytes.constData()), uint64_t(bytes.size()), nullptr);
  zi_coder_report report;
  const vq_sptr<zi_document> document = vq_query<zi_document>(zi_coder::decode_object(data, &report));
  // The last refusal: up to here the story is untouched, and below nothing returns without
  // contents.
  if (!document) return unreadable(QStringLiteral("its library is damaged"));

  // The story's tags are replaced only when the archive has a tag tree.
  if (document->_tag()) story.setTags(story.readTags(document->_tag()));
  // shared_from_this() needs the story to be held by a shared_ptr already.
  story.setLibrary(VQLibrary::libraryWithLibrary(document->_library(), story.shared_from_this()));
  Contents contents;
  const QString packageName = QFileInfo(packagePath).fileName();
  contents.damaged = report.lost_something();
  contents.lossNotice = lossNoticeFor(packageName, report);
  // A newer archive still loads with what could be decoded. The flag tells the caller, and the
  // notice follows any damage text after a blank.
  if (report.version > zi_coder::format_version()) {
    contents.newerVersion = true;
    const QString newer = QStringLiteral(
                              "\"%1\" was saved by a newer version of Velmora: what this version does not know of "
                              "may be missing. It is not saved over; Save keeps your changes in a new project.")
                              .arg(packageName);
    contents.lossNotice = contents.lossNotice.isEmpty() ? newer : contents.lossNotice + QLatin1Char(' ') + newer;
  }
  // Stays null when none are stored; VQProjectSettings::overDefaults() takes null and gives the
  // defaults.
  if (const vq_sptr<zi_dict> settings = document->_settings()) contents.settings = VQObject::newWithObject(settings);

  if (uiFiles.contains(kUISettingsEntry)) {
    QString uiError;
    const auto ui = VQUISettingsArchive::decode(uiFiles.value(kUISettingsEntry), &uiError);
    if (!ui) qWarning("error loading ui-settings (readFromFileWrapper): %s", qPrintable(uiError));
    // A failed decode gives an empty map: inspector and timeline settings become invalid values,
    // and the story keeps the interface settings it has.
    const QVariantMap state = ui.value_or(QVariantMap());
    contents.inspectorSettings = state.value(kInspectorSettings);
    contents.timelineSettings = state.value(kTimelineSettings);
    // Comes after setLibrary(), because the ids are turned into nodes by way of the story.
    if (state.contains(kLibrarySettings))
      story.setUiSettings(VQUISettingsIds::replaceUIDsWithNodes(story, state.value(kLibrarySettings).toMap()));
  }
  return contents;
}
} // namespace VQProjectPackage
