/*
 * Holds one package as picture bytes, thumbnail bytes and an optional JSON object, next to a
 * wrapper that caches the files made from them. Setters change a piece and go through invalidate,
 * and fileWrapperOfType later fills the gaps in the wrapper. Reading runs the other way:
 * readFromPackage collects the files with readPieces and passes them to readFromFileWrapper, which
 * replaces all three pieces and empties the wrapper.
 */
#include "browser/ZAMediaDocument.h"

#include "browser/ZAProjectDocument.h"
#include "document/VQDocumentController.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const QString ZAMediaDocument::ImageFile = QStringLiteral("Image.png");
const QString ZAMediaDocument::MetadataFile = QStringLiteral("Metadata.json");
const QString ZAMediaDocument::ThumbnailFile = QStringLiteral("Thumbnail.png");

const QString &ZAMediaDocument::typeName() { return VQDocumentController::CloudAssetType; }

const QString &ZAMediaDocument::packageExtension() {
  static const QString name = QStringLiteral("zacloudasset");
  return name;
}

ZAMediaDocument::ZAMediaDocument() {
  setTypeName(typeName());
  setExtension(packageExtension());
}

void ZAMediaDocument::invalidate(const QString &file) {
  wrapper_.remove(file);
  noteUnsavedChange();
}

void ZAMediaDocument::updateImageData(const QByteArray &data) {
  imageData_ = data;
  invalidate(ImageFile);
}

void ZAMediaDocument::updateThumbnailData(const QByteArray &data) {
  thumbnailData_ = data;
  invalidate(ThumbnailFile);
}

void ZAMediaDocument::updateMetadata(const QJsonObject &metadata) {
  metadata_ = metadata;
  invalidate(MetadataFile);
}

void ZAMediaDocument::setMetadataValue(const char *key, const QJsonValue &value) {
  // A document without metadata starts from an empty object here, so one title set on a new item
  // is enough to give it a metadata file. The other keys of existing metadata are kept.
  if (!metadata_) metadata_ = QJsonObject();
  metadata_->insert(QLatin1String(key), value);
  invalidate(MetadataFile);
}

void ZAMediaDocument::updateRating(unsigned rating) {
  if (rating > 5) return;
  // The cast picks QJsonValue's int constructor; a plain unsigned would be ambiguous between its
  // number types.
  setMetadataValue("rating", int(rating));
}

void ZAMediaDocument::updateAssetData(const QByteArray &data, const QString &type) {
  if (type == QLatin1String("public.png")) updateImageData(data);
}

void ZAMediaDocument::updateImage(const QImage &image) {
  if (image.isNull()) return;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  // The picture is replaced only after the whole image has been encoded, so a failed encoding
  // keeps the previous bytes.
  if (writer.write(image)) updateImageData(png);
}

QString ZAMediaDocument::textOf(const char *key) const {
  return metadata_ ? metadata_->value(QLatin1String(key)).toString() : QString();
}

std::optional<QStringList> ZAMediaDocument::getProjectPath() const {
  const QJsonValue value = metadata_ ? metadata_->value(QLatin1String("projPath")) : QJsonValue();
  if (!value.isArray()) return std::nullopt;
  QStringList titles;
  for (const QJsonValue &title : value.toArray()) {
    // One element that is not a string rejects the whole path: ["A", 3] gives none, while an empty
    // array gives an empty list.
    if (!title.isString()) return std::nullopt;
    titles << title.toString();
  }
  return titles;
}

unsigned ZAMediaDocument::getRating() const {
  const QJsonValue value = metadata_ ? metadata_->value(QLatin1String("rating")) : QJsonValue();
  // The default of -1 stands for an absent or non-numeric value and fails the range test below,
  // giving 0. A stored 3.5 fails the whole-number test and also gives 0; 4.0 gives 4.
  const double rating = value.toDouble(-1);
  if (!std::isfinite(rating) || rating < 0 || rating > 5 || std::trunc(rating) != rating) return 0;
  return unsigned(rating);
}

QImage ZAMediaDocument::thumbnailImage() const {
  if (thumbnailData_.isEmpty()) return {};
  QBuffer buffer;
  buffer.setData(thumbnailData_);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The size comes from the image header, before any pixels are decoded, so an oversized picture
  // costs no large allocation. A format that cannot tell its size in advance yields an invalid one
  // and no thumbnail.
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > MaxThumbnailSide || size.height() > MaxThumbnailSide) return {};
  return reader.read();
}

std::optional<QByteArray> ZAMediaDocument::dataOfType(const QString &type, VQDocumentError *error) const {
  // Null, not empty, marks a piece as not held. A missing picture returns none without touching
  // the error.
  if (type == QLatin1String("public.png")) return imageData_.isNull() ? std::nullopt : std::optional(imageData_);
  if (type == QLatin1String("thumbnail")) return thumbnailData_.isNull() ? std::nullopt : std::optional(thumbnailData_);
  if (type == QLatin1String("json") && metadata_) return QJsonDocument(*metadata_).toJson(QJsonDocument::Indented);
  if (error) *error = ZAUnknownTypeError(type);
  return std::nullopt;
}

// The package's pieces, read straight from the folder: these packages come
// from the companion, so neither the folder nor a piece may be a link (it
// could lead anywhere), and only regular files are read. The store's reader is
// not used: its clean-up of interrupted saves lists the whole parent folder,
// once per package.
bool ZAMediaDocument::readPieces(const QString &path, VQPackageStore::Entries *files, QString *failure) {
  // The pieces are opened relative to this descriptor, so replacing or renaming the folder at this
  // path meanwhile cannot mix files of two packages. O_DIRECTORY makes a plain file fail here.
  const int folder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) {
    *failure = QStringLiteral("not a package: %1").arg(path);
    return false;
  }
  bool ok = true;
  for (const QString &name : {ImageFile, MetadataFile, ThumbnailFile}) {
    // Without O_NONBLOCK, opening a named pipe would wait until someone writes to it. With it the
    // open returns, and the file type test below skips the pipe.
    const int fd = ::openat(folder, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      // A missing piece or a link counts as absent and the loop goes on. Another error, such as a
      // denied permission, fails the whole package.
      if (errno == ENOENT || errno == ELOOP) continue;
      ok = false;
      *failure = QStringLiteral("cannot read %1/%2: %3").arg(path, name, QString::fromLocal8Bit(strerror(errno)));
      break;
    }
    struct stat info {};
    // The type is asked of the open descriptor rather than of the name, so the file tested is the
    // file read.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
      QFile file;
      QByteArray bytes;
      // A QFile opened on a descriptor does not close it by default, which is why the descriptor
      // is closed by hand after this block.
      if (file.open(fd, QIODevice::ReadOnly)) bytes = file.readAll();
      files->insert(name, bytes);
    }
    ::close(fd);
  }
  ::close(folder);
  return ok;
}

std::optional<VQPackageStore::Entries> ZAMediaDocument::fileWrapperOfType(const QString &, VQDocumentError *) {
  // A file already in the wrapper is kept as it is, even one placed there through rootFileWrapper.
  // After a new rating, for example, only the metadata is serialized again, and a null piece adds
  // no file.
  if (!wrapper_.contains(ImageFile) && !imageData_.isNull()) wrapper_.insert(ImageFile, imageData_);
  if (!wrapper_.contains(MetadataFile) && metadata_)
    wrapper_.insert(MetadataFile, QJsonDocument(*metadata_).toJson(QJsonDocument::Indented));
  if (!wrapper_.contains(ThumbnailFile) && !thumbnailData_.isNull()) wrapper_.insert(ThumbnailFile, thumbnailData_);
  return wrapper_;
}

bool ZAMediaDocument::readFromPackage(const QString &path, const QString &type, VQDocumentError *error) {
  if (type != typeName()) {
    if (error) *error = ZAUnknownTypeError(type);
    return false;
  }
  VQPackageStore::Entries files;
  QString failure;
  if (!readPieces(path, &files, &failure)) {
    if (error) *error = VQDocumentError{QStringLiteral("Velmora"), 2, failure};
    return false;
  }
  return readFromFileWrapper(files, type, error);
}

bool ZAMediaDocument::readFromFileWrapper(const VQPackageStore::Entries &files, const QString &type,
                                          VQDocumentError *error) {
  if (type != typeName()) {
    if (error) *error = ZAUnknownTypeError(type);
    return false;
  }
  // What was read is not kept as the wrapper: the next write rebuilds every piece.
  wrapper_.clear();
  // value() gives a null array for a missing file, so a piece held from an earlier read is dropped
  // rather than kept.
  imageData_ = files.value(ImageFile);
  thumbnailData_ = files.value(ThumbnailFile);
  metadata_.reset();
  if (!files.contains(MetadataFile)) return true;
  QJsonParseError parsed{};
  const QByteArray text = files.value(MetadataFile);
  const QJsonDocument json = QJsonDocument::fromJson(text, &parsed);
  // A lone string or number is JSON too, just not an object: no metadata.
  if (parsed.error != QJsonParseError::NoError && QJsonDocument::fromJson('[' + text + ']').array().size() == 1)
    return true;
  // The bracket test above lets through only text that becomes exactly one element. An empty file
  // becomes [] with none and the cut-off text {"a": does not parse in brackets either, so both are
  // reported here.
  if (parsed.error != QJsonParseError::NoError) {
    if (error) *error = VQDocumentError{QStringLiteral("QJsonParseError"), int(parsed.error), parsed.errorString()};
    return false;
  }
  // A top-level array parses without an error but leaves the document without metadata.
  if (json.isObject()) metadata_ = json.object();
  return true;
}
