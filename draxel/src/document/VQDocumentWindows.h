#pragma once
// What a project document asks of the windows that show it. The shell's
// window controller answers with the panes it built, so the document never
// names a pane.

#include "document/VQExportSettings.h"
#include "library/VQLibrary.h"
#include "library/VQTagNode.h"
#include "story/VQStoryNode.h"
#include "timeline_model/VQTimelineModel.h"

#include "vqtimeline/vq_clip.h"

#include <QList>
#include <QSize>
#include <QStringList>

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QColor;
class QObject;
class QWidget;
class VQAsset;
class VQDocument;
class VQTabView;
class VQTimelineTab;
class VQObject;

// What the inspector shows of a selection: made on any thread, shown on the
// main thread.
class VQInspection {
public:
  virtual ~VQInspection() = default;
};
// Makes the inspection of a clip in a context ("document", "library", "time",
// "timescale", "clipOffset", ...).
using VQClipInspector = std::function<std::shared_ptr<VQInspection>(const vq_sptr<zi_clip> &, const QVariantMap &)>;

class VQDocumentWindows {
public:
  virtual ~VQDocumentWindows() = default;
  // The project window: parent of the document's panels and alerts.
  virtual QWidget *window() const = 0;
  // The library and viewer panes ask the document from now on.
  virtual void connectPanesToDocument() = 0;
  // Window title after the document's name.
  virtual void synchronizeWindowTitleWithDocumentName(const QString &name) = 0;
  // The project window and the screenplay editor's close.
  virtual void closeWindows() = 0;
  // The missing-media window, on these assets of the project.
  virtual void reconnectMissingAssets(const QList<std::shared_ptr<VQAsset>> &missing) = 0;
  // The library and inspector read the project again.
  virtual void refreshPanes() = 0;
  // The project's video format or frame rate changed ("name", "value"): the
  // inspector and the shown timeline follow.
  virtual void formatChanged(const QVariantMap &info) = 0;

  // --- viewer
  // The viewer pane: sender of the asset edits made in it.
  virtual QObject *viewerPane() const = 0;
  // The viewer's player: sender of its playback notifications.
  virtual QObject *viewerPlayer() const = 0;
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
  // The icon beside the viewer's source name, and that name.
  virtual void setViewerSourceIcon(const QString &imageName, const QColor &tint) = 0;
  virtual void setViewerSourceLabel(const QString &label) = 0;
  // The clip the viewer's on-screen controls act on.
  virtual void setViewerSelection(const std::shared_ptr<VQObject> &clip) = 0;
  virtual void viewerTimeChanged(const QVariantMap &info) = 0;
  virtual void toggleViewerPlayback(QObject *sender) = 0;
  // The viewer switches to its text controls (after a title was added).
  virtual void enableViewerTextMode() = 0;

  // --- timeline tabs
  virtual VQTabView *timelineTabView() const = 0;
  // The window's timecode read-out follows this tab.
  virtual void connectTimeCodeDisplay(VQTimelineTab *tab) = 0;
  // A new tab at the end of the tab view showing the engine story node.
  virtual VQTimelineTab *openTimelineTab(const std::shared_ptr<VQObject> &node,
                                         const std::shared_ptr<VQObject> &library) = 0;
  // Every open tab, in order, and the selected one.
  virtual QList<VQTimelineTab *> timelineTabs() const = 0;
  virtual VQTimelineTab *shownTimelineTab() const = 0;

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
  virtual void clearInspectorSelection() = 0;
  // Library items inspected at once, on the main thread.
  virtual void inspectAssets(const QVariantList &selection, const QVariantMap &context) = 0;
  // Independent of these windows' life: the inspector queue calls it.
  virtual VQClipInspector clipInspector() const = 0;
  virtual void showInspection(const std::shared_ptr<VQInspection> &inspection) = 0;
  virtual void inspectorTimeChanged(double seconds) = 0;
  virtual void inspectorTextSelectionChanged(const QVariant &range) = 0;
  virtual void inspectorClipModified(const std::shared_ptr<VQObject> &clip, const QVariant &info) = 0;

  // --- library
  // The library pane's file chooser, importing what is chosen.
  virtual void chooseMediaToImport(QObject *sender) = 0;
  virtual void selectLibraryTags(const QList<VQTagNodePtr> &tags) = 0;
  virtual void updateLibrarySelection(const QList<VQStoryNodePtr> &nodes, bool changeRoot, QObject *view) = 0;

  // --- screenplay editor
  // The story levels it names above its scenes.
  virtual void setScreenplayLevelNames(const QStringList &levels) = 0;
  virtual bool isScreenplayEditor(QObject *object) const = 0;
  virtual bool screenplayEditorShown() const = 0;
  // The node (a wrapped engine node, or none) the editor shows; the
  // screenplay window's own editor when none is given.
  virtual void showInScreenplayEditor(const QVariant &node, QObject *editor = nullptr) = 0;
  virtual void selectInScreenplayEditor(const QList<VQStoryNodePtr> &nodes) = 0;
  virtual void exportScreenplay(QObject *sender) = 0;
};

// The windows of a project document, built by the program's shell: the
// document declares what it needs, the shell defines it.
std::unique_ptr<VQDocumentWindows> VQMakeDocumentWindows(VQDocument *document);
