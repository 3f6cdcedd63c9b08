#pragma once
// What the models ask of a project's document, which implements it. The document is a QObject so
// notifications can name it as their sender; found with dynamic_cast.

#include <QList>
#include <QObject>
#include <QUrl>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class VQAsset;
class VQObject;
class VQStory;
class VQStoryNode;
class VQTagNode;
class VQTimelineTab;
struct VQDragInfo;

class VQDocumentProtocol : public QObject {
public:
  using QObject::QObject;
  ~VQDocumentProtocol() override = default;

  // Installs a change (assets and nodes) as a new library value.
  virtual void updateAssets(const QVariantMap &change) = 0;
  // Writes the story's tag nodes into engine tags and reads them back.
  virtual void tagsChanged() = 0;
  virtual VQStory *story() = 0;

  // Outline state the document remembers; documents without outlines ignore it.
  virtual void selectTags(const QList<std::shared_ptr<VQTagNode>> &) {}
  virtual void expandItem(const std::shared_ptr<VQTagNode> &, const QString &) {}
  virtual void collapseItem(const std::shared_ptr<VQTagNode> &, const QString &) {}
  // Tags taken out of the tree (unlinked: only those no node uses; removed:
  // also taken off every asset); the tags taken out.
  virtual QList<std::shared_ptr<VQTagNode>> unLinkTags(const QList<std::shared_ptr<VQTagNode>> &) { return {}; }
  virtual QList<std::shared_ptr<VQTagNode>> removeNamedTags(const QStringList &) { return {}; }

  // The story nodes whose timelines use the asset; documents without
  // timelines answer none.
  virtual bool timelineUsesAsset(const std::shared_ptr<VQAsset> &) const { return false; }
  virtual QList<std::shared_ptr<VQStoryNode>> timelinesUsingAsset(const std::shared_ptr<VQAsset> &) const { return {}; }

  // The story views' requests; documents without those views ignore them.
  virtual VQStory *storyPtr() { return story(); }
  virtual void selectNodes(const QList<std::shared_ptr<VQStoryNode>> &, QObject * /*view*/, bool /*changeRoot*/,
                           const QString & /*uiKey*/) {}
  virtual void importAssets(const VQDragInfo &, const std::shared_ptr<VQStoryNode> & /*target*/, qint64 /*index*/,
                            QObject * /*view*/) {}
  virtual void importAssetsFromURLs(const QList<QUrl> &, const std::shared_ptr<VQStoryNode> & /*target*/,
                                    qint64 /*index*/, QObject * /*view*/, const std::optional<QVariantMap> & /*meta*/) {}
  // What a timeline tab tells its project; documents without a viewer or
  // inspector ignore it. Frames to show (one frame-info map or a list), the
  // current time, a clip parameter changed by an edit, the editing rate.
  virtual void documentStateUpdateRequest(const QVariant &) {}
  virtual void timeChanged(const QVariantMap &) {}
  virtual void clipModified(const std::shared_ptr<VQObject> &, const QVariant &) {}
  virtual double editingTimescale() const { return 0; }
  // Stepping past a timeline's end wraps around while the player loops.
  virtual bool playerIsLooping() const { return false; }
  // The viewer's transport moves ("gotoBgn:", "stepForward:", "jumpToPlayhead:"
  // ...) go to the current timeline while the viewer shows it; documents
  // without timelines answer false and the viewer moves its own item.
  virtual bool viewerShowsTimeline() const { return false; }
  virtual void moveTimeline(const QString & /*action*/, QObject * /*sender*/) {}
  // A timeline tab is going away; the document may drop its empty timeline.
  virtual void cleanUpEmptyTab(VQTimelineTab *) {}
  virtual void expandStoryItem(const std::shared_ptr<VQStoryNode> &, const QString &) {}
  virtual void collapseStoryItem(const std::shared_ptr<VQStoryNode> &, const QString &) {}
  // The project takes the name of its package file: asked before a rename.
  virtual bool canTakeProjectName(const QString &name) const { return isPlainFileName(name); }
  virtual void rename(const QString &) {}
  virtual void updateProjectSettings(const QVariantMap &) {}
  // The project's "project.video.format" label; none without settings.
  virtual QString projectVideoFormat() const { return {}; }

  // A name that stays one file name in one folder.
  static bool isPlainFileName(const QString &name) {
    return !name.trimmed().isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
  }
};
