#pragma once
// What a project document asks of the windows that show it. The shell's
// window controller answers with the panes it built, so the document never
// names a pane.

#include "document/VQExportSettings.h"
#include "library/VQLibrary.h"
#include "library/VQTagNode.h"
#include "story/VQStoryNode.h"
#include "timeline_model/VQTimelineModel.h"

#include <QList>
#include <QSize>
#include <QStringList>

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class QColor;
class QObject;
class QWidget;
class VQTabView;
class VQObject;

class VQDocumentWindows {
public:
  virtual ~VQDocumentWindows() = default;
  // The project window: parent of the document's panels and alerts.
  virtual QWidget *window() const = 0;
  // The library and viewer panes ask the document from now on.
  virtual void connectPanesToDocument() = 0;
  // The screenplay editor's window, which the project window shows and hides.
  virtual void setScreenplayWindow(QWidget *window) = 0;
  // Window title after the document's name.
  virtual void synchronizeWindowTitleWithDocumentName(const QString &name) = 0;
  // The project's video format or frame rate changed ("name", "value"): the
  // inspector and the shown timeline follow.
  virtual void formatChanged(const QVariantMap &info) = 0;

  // --- viewer
  // The viewer pane: sender of the asset edits made in it.
  virtual QObject *viewerPane() const = 0;
  // The installed library the viewer draws its media from.
  virtual void setViewerCatalog(const std::shared_ptr<VQObject> &library) = 0;
  // The viewer's rendering context (holds the time it shows), or none.
  virtual std::shared_ptr<VQObject> viewerContext() const = 0;
  virtual void showViewerFrames(const QVariantList &infos) = 0;
  // A single asset (or nothing) in the viewer at the given frame.
  virtual void showViewerAsset(const std::shared_ptr<VQObject> &asset, const QVariantMap &frameInfo) = 0;
  // The frame the viewer shows, and whether it loops playback.
  virtual QVariantMap viewerFrameInfo() const = 0;
  virtual bool viewerLoops() const = 0;
  // The frame size of the project's video format; empty when unknown.
  virtual void setViewerFormat(const QSize &size) = 0;
  // The icon beside the viewer's source name.
  virtual void setViewerSourceIcon(const QString &imageName, const QColor &tint) = 0;

  // --- timeline tabs
  virtual VQTabView *timelineTabView() const = 0;
  // Parent of the tabs' timeline controllers.
  virtual QObject *timelineTabsOwner() = 0;
  // The window's timecode read-out follows this tab's timeline controller.
  virtual void connectTimeCodeDisplay(QObject *timelineTab) = 0;

  // --- the timeline in the selected tab, if any
  virtual VQTimelineModelPtr shownTimelineModel() const = 0;
  virtual std::shared_ptr<VQObject> shownTimelineObject() const = 0;
  // Its editing rate (frames per second); none without a tab.
  virtual std::optional<double> shownTimelineTimescale() const = 0;
  // The story node whose path its tab shows.
  virtual VQStoryNodePtr shownTimelineStoryPath() const = 0;
  // Moves its playhead: "gotoBgn:", "gotoEnd:", "gotoPreviousPOI:",
  // "gotoNextPOI:", "stepBackward:", "stepForward:", "jumpToPlayhead:".
  virtual void moveShownTimeline(const QString &action, QObject *sender) = 0;

  // --- export
  // The export window on the selection, the library and the shown timeline.
  virtual void showExport(const QVariantList &selection, const std::shared_ptr<VQLibrary> &library,
                          const VQTimelineModelPtr &timeline, const VQExportRequest &request) = 0;

  // --- inspector
  virtual QVariantMap inspectorUISettings() const = 0;
  // Its saved interface state (open sections and the like).
  virtual void updateInspectorUISettings(const QVariantMap &settings) = 0;

  // --- library
  // The library pane's file chooser, importing what is chosen.
  virtual void chooseMediaToImport(QObject *sender) = 0;
  virtual void selectLibraryTags(const QList<VQTagNodePtr> &tags) = 0;

  // --- screenplay editor
  // The story levels it names above its scenes.
  virtual void setScreenplayLevelNames(const QStringList &levels) = 0;
};
