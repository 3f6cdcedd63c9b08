#pragma once
// One media item the companion application leaves in the cloud container: a
// package holding "Image.png", "Metadata.json" and "Thumbnail.png". Each
// setter drops its piece's file from the package wrapper, so the next write
// rebuilds only what changed.

#include "kit/VQPackageDocument.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <optional>

class ZAMediaDocument : public VQPackageDocument {
public:
  static const QString &typeName();
  static const QString &packageExtension(); // "zacloudasset"
  static const QString ImageFile, MetadataFile, ThumbnailFile;
  // The companion's thumbnails are small; larger ones are not decoded.
  static constexpr int MaxThumbnailSide = 4096;

  ZAMediaDocument();

  // The package as written next.
  VQPackageStore::Entries &rootFileWrapper() { return wrapper_; }

  void updateImageData(const QByteArray &data);
  void updateThumbnailData(const QByteArray &data);
  void updateMetadata(const QJsonObject &metadata);
  void updateTitle(const QString &title) { setMetadataValue("title", title); }
  void updateProjectPath(const QStringList &titles) { setMetadataValue("projPath", QJsonArray::fromStringList(titles)); }
  void updateNotes(const QString &notes) { setMetadataValue("notes", notes); }
  void updateMovieFilePath(const QString &path) { setMetadataValue("movieFilePath", path); }
  void updateAssetType(const QString &type) { setMetadataValue("assetType", type); }
  void updateParentLevel(const QString &level) { setMetadataValue("parentLevel", level); }
  // Ratings above 5 are ignored.
  void updateRating(unsigned rating);
  // Only "public.png" is taken.
  void updateAssetData(const QByteArray &data, const QString &type);
  void updateImage(const QImage &image);

  QString getTitle() const { return textOf("title"); }
  QString getNotes() const { return textOf("notes"); }
  QString getMovieFilePath() const { return textOf("movieFilePath"); }
  QString getAssetType() const { return textOf("assetType"); }
  QString getParentLevel() const { return textOf("parentLevel"); }
  // The titles, or none when "projPath" is not an array of strings.
  std::optional<QStringList> getProjectPath() const;
  // 0 when absent or not a whole number from 0 to 5.
  unsigned getRating() const;

  const QByteArray &imageData() const { return imageData_; }
  const QByteArray &thumbnailData() const { return thumbnailData_; }
  const std::optional<QJsonObject> &metadata() const { return metadata_; }
  // The thumbnail decoded; null when absent, unreadable or oversized.
  QImage thumbnailImage() const;

  // "public.png", "json" and "thumbnail"; none for a piece not held, with the
  // error for an unknown type or for "json" without metadata.
  std::optional<QByteArray> dataOfType(const QString &type, VQDocumentError *error = nullptr) const;

  std::optional<VQPackageStore::Entries> fileWrapperOfType(const QString &type, VQDocumentError *error) override;
  bool readFromPackage(const QString &path, const QString &type, VQDocumentError *error) override;
  // Unparseable metadata fails (the pictures are read all the same); missing
  // files and metadata that is not an object do not.
  bool readFromFileWrapper(const VQPackageStore::Entries &files, const QString &type, VQDocumentError *error);

private:
  static bool readPieces(const QString &path, VQPackageStore::Entries *files, QString *failure);
  void setMetadataValue(const char *key, const QJsonValue &value);
  QString textOf(const char *key) const;
  void invalidate(const QString &file);

  VQPackageStore::Entries wrapper_;
  QByteArray imageData_, thumbnailData_;
  std::optional<QJsonObject> metadata_;
};
