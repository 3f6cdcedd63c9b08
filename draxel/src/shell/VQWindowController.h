#pragma once
// The project window's controller: builds the panes (library, viewer,
// inspector), the centre bar with the timecode read-out and the timeline tab
// view into a project window with its menu bar, and hooks timeline tabs up to
// the document as they come and go.

#include "document/VQDocumentWindows.h"
#include "story/VQStoryNode.h"
#include "ui/VQTabView.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QSplitter;
class VQDocumentProtocol;
class VQInspectorViewController;
class VQLibraryViewController;
class VQPlayerViewController;
class VQProjectWindow;
class VQProjectWindowDocument;
class VQStoryController;
class VQTimecodeDisplay;
class VQTimelineViewController;

class VQWindowController : public QObject, public VQTabViewDelegate, public VQDocumentWindows {
  Q_OBJECT
public:
  explicit VQWindowController(VQDocumentProtocol *document);
  ~VQWindowController() override;

  QWidget *window() const override;
  VQProjectWindow *projectWindow() const { return window_.get(); }
  VQDocumentProtocol *document() const { return document_; }
  VQLibraryViewController *libraryViewController() const { return libraryViewController_; }
  VQPlayerViewController *playerViewController() const { return playerViewController_; }
  VQInspectorViewController *inspectorViewController() const { return inspectorViewController_; }
  VQStoryController *storyController() const;
  VQTabView *timelineTabView() const override { return timelineTabView_; }
  QObject *timelineTabsOwner() override { return this; }
  QWidget *centerbarView() const;
  VQTimecodeDisplay *timecodeDisplayPtr() const { return timecodeDisplay_; }
  QSplitter *topSplit() const;

  // The selected tab's timeline controller, or none.
  VQTimelineViewController *currentTimelineViewController() const;
  void connectTimeCodeDisplay(VQTimelineViewController *controller);
  void connectTimeCodeDisplay(QObject *timelineTab) override;
  // Window title after the document's name.
  void synchronizeWindowTitleWithDocumentName(const QString &name) override;

  // Who decides when a project window's close button is pressed (the
  // program's document list); without one the window just closes.
  static void setCloseHandler(std::function<bool(VQDocumentProtocol *)> handler);

  // What the document asks of its panes.
  void setViewerCatalog(const std::shared_ptr<VQObject> &library) override;
  std::shared_ptr<VQObject> viewerContext() const override;
  void showViewerFrames(const QVariantList &infos) override;
  void showViewerAsset(const std::shared_ptr<VQObject> &asset, const QVariantMap &frameInfo) override;
  QVariantMap viewerFrameInfo() const override;
  bool viewerLoops() const override;
  void setViewerFormat(const QSize &size) override;
  void connectPanesToDocument() override;
  void setScreenplayWindow(QWidget *window) override;
  QObject *viewerPane() const override;
  QVariantMap inspectorUISettings() const override;
  void setViewerSourceIcon(const QString &imageName, const QColor &tint) override;
  void updateInspectorUISettings(const QVariantMap &settings) override;
  void formatChanged(const QVariantMap &info) override;
  void setScreenplayLevelNames(const QStringList &levels) override;
  VQTimelineModelPtr shownTimelineModel() const override;
  std::shared_ptr<VQObject> shownTimelineObject() const override;
  std::optional<double> shownTimelineTimescale() const override;
  VQStoryNodePtr shownTimelineStoryPath() const override;
  void moveShownTimeline(const QString &action, QObject *sender) override;
  void showExport(const QVariantList &selection, const std::shared_ptr<VQLibrary> &library,
                  const VQTimelineModelPtr &timeline, const VQExportRequest &request) override;
  void chooseMediaToImport(QObject *sender) override;
  void selectLibraryTags(const QList<VQTagNodePtr> &tags) override;

  // A newly selected tab redraws the story panes.
  void tabViewDidSelect(VQTabView *tabView, const VQTabViewItemRef &item) override;

private:
  void timelineTabViewDidAddTab(const QVariant &item);
  void timelineTabViewDidRemoveTab(const QVariant &item);

  VQDocumentProtocol *document_;
  std::unique_ptr<VQProjectWindowDocument> windowDocument_;
  std::unique_ptr<VQProjectWindow> window_;
  VQLibraryViewController *libraryViewController_ = nullptr;
  VQPlayerViewController *playerViewController_ = nullptr;
  VQInspectorViewController *inspectorViewController_ = nullptr;
  VQTimecodeDisplay *timecodeDisplay_ = nullptr;
  VQTabView *timelineTabView_ = nullptr;
};
