#pragma once
// The program's view of one engine asset: cached fields lists and timelines
// read constantly, what kind of media it is and which icon shows it, and the
// automatic tags (locations, characters, camera) of a story asset.

#include "library/VQObject.h"
#include "library/VQTagNode.h"
#include "theme/VQImage.h"

#include <QUrl>
#include <QVariantMap>

#include <optional>

class VQStory;

class VQAsset : public VQObject {
public:
  explicit VQAsset(const vq_sptr<zi_asset> &asset);
  static std::shared_ptr<VQAsset> assetWithAsset(const vq_sptr<zi_asset> &asset);
  static std::shared_ptr<VQAsset> fromObject(const vq_sptr<zi_object> &object);

  vq_sptr<zi_asset> asset() const { return vq_query<zi_asset>(base()); }
  vq_sptr<zi_handle> handle() const;
  // The asset's object when it is a pin (its output); null otherwise.
  std::shared_ptr<VQObject> pinObj() const;

  double start = 0, end = 0, duration = 0, fps = 0;
  qint32 width = 0, height = 0, status = 0;
  QString type, name;
  QUrl url;

  // The converted metadata, made on first use (logged) when never filled.
  QVariantMap metadata();
  QVariantMap updateMetadataWithStory(VQStory *story);
  void setMeta(const QVariantMap &meta) { meta_ = meta; }
  QString level() { return metadata().value(QStringLiteral("level")).toString(); }
  QString path() { return metadata().value(QStringLiteral("url")).toString(); }
  // Automatic tags, then the user's tags.
  QVariantList tagList();

  void processTags(VQStory *story, QVariantMap &metadata) const;

  // Read from the engine metadata each time.
  bool isText() const;
  bool isArc() const;
  bool hasVideo() const;
  bool hasAudio() const;
  bool isStoryContainer() const;

  QString kind();
  // The image name; empty for "external" assets, which show their file icon.
  QString iconName();
  // The named image (the documents image when missing); an "external" asset's
  // file icon, whose late arrival posts a refresh of the interface.
  VQImage icon();
  int audioChannels() const;
  double timecodeStart() const;
  void dump() const;

private:
  QString engineText(const char *key) const;
  vq_sptr<zi_dict> mediaInfo() const;
  std::optional<QVariantMap> meta_;
};

Q_DECLARE_METATYPE(std::shared_ptr<VQAsset>)
