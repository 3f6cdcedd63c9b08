/*
 * Binds one document to the widgets that show it. Document code reaches the viewer, inspector,
 * library, timeline tabs and screenplay editor through the virtual calls overridden here, so it
 * needs no pane class of its own; the tab view reports back through the delegate base and the two
 * private tab hooks. The window, its window document and the screenplay editor are owned through
 * unique_ptr, while the panes, tab view and timecode display are plain pointers handed out by the
 * accessors. Calls about the shown timeline have an empty answer for when no tab is selected.
 */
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
class VQDocument;
class VQDocumentProtocol;
class VQInspectorViewController;
class VQLibraryViewController;
class VQPlayerViewController;
class VQProjectWindow;
class VQProjectWindowDocument;
class VQScreenplayEditorWindowController;
class VQStoryController;
class VQTimecodeDisplay;
class VQTimelineViewController;

// QObject has to stay the first base: Qt's meta-object compiler requires it when a class has
// several bases. The other two are plain interfaces, so a pointer to one of them is not
// interchangeable with a QObject pointer without a proper cast.
class VQWindowController : public QObject, public VQTabViewDelegate, public VQDocumentWindows {
  Q_OBJECT
public:
  explicit VQWindowController(VQDocumentProtocol *document);
  // Declared here and defined out of line because the unique_ptr members point to classes that are
  // only forward declared. An inline or defaulted destructor in this header would have to delete
  // incomplete types and would not compile in files that include it.
  ~VQWindowController() override;

  QWidget *window() const override;
  // Gives the same ownership terms as the other getters: the pointer is borrowed from window_, so
  // a caller must neither delete it nor keep it past this controller.
  VQProjectWindow *projectWindow() const { return window_.get(); }
  VQDocumentProtocol *document() const { return document_; }
  VQLibraryViewController *libraryViewController() const { return libraryViewController_; }
  VQPlayerViewController *playerViewController() const { return playerViewController_; }
  VQInspectorViewController *inspectorViewController() const { return inspectorViewController_; }
  VQStoryController *storyController() const;
  VQTabView *timelineTabView() const override { return timelineTabView_; }
  QWidget *centerbarView() const;
  VQTimecodeDisplay *timecodeDisplayPtr() const { return timecodeDisplay_; }
  QSplitter *topSplit() const;

  // The screenplay editor's window, shown and hidden from the project window.
  VQScreenplayEditorWindowController *screenplayEditorWindowController() const { return screenplay_.get(); }
  void makeScreenplayWindow(VQDocument *document);

  // The selected tab's timeline controller, or none.
  VQTimelineViewController *currentTimelineViewController() const;
  void connectTimeCodeDisplay(VQTimelineViewController *controller);
  void connectTimeCodeDisplay(VQTimelineTab *tab) override;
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
  void closeWindows() override;
  void reconnectMissingAssets(const QList<std::shared_ptr<VQAsset>> &missing) override;
  void refreshPanes() override;
  QObject *viewerPane() const override;
  QObject *viewerPlayer() const override;
  QVariantMap inspectorUISettings() const override;
  void setViewerSourceIcon(const QString &imageName, const QColor &tint) override;
  void setViewerSourceLabel(const QString &label) override;
  void setViewerSelection(const std::shared_ptr<VQObject> &clip) override;
  void viewerTimeChanged(const QVariantMap &info) override;
  void toggleViewerPlayback(QObject *sender) override;
  void enableViewerTextMode() override;
  void updateInspectorUISettings(const QVariantMap &settings) override;
  void clearInspectorSelection() override;
  void inspectAssets(const QVariantList &selection, const QVariantMap &context) override;
  VQClipInspector clipInspector() const override;
  void showInspection(const std::shared_ptr<VQInspection> &inspection) override;
  void inspectorTimeChanged(double seconds) override;
  void inspectorTextSelectionChanged(const QVariant &range) override;
  void inspectorClipModified(const std::shared_ptr<VQObject> &clip, const QVariant &info) override;
  void formatChanged(const QVariantMap &info) override;
  void setScreenplayLevelNames(const QStringList &levels) override;
  bool isScreenplayEditor(QObject *object) const override;
  bool screenplayEditorShown() const override;
  void showInScreenplayEditor(const QVariant &node, QObject *editor) override;
  void selectInScreenplayEditor(const QList<VQStoryNodePtr> &nodes) override;
  void exportScreenplay(QObject *sender) override;
  VQTimelineTab *openTimelineTab(const std::shared_ptr<VQObject> &node, const std::shared_ptr<VQObject> &library) override;
  QList<VQTimelineTab *> timelineTabs() const override;
  VQTimelineTab *shownTimelineTab() const override;
  VQTimelineModelPtr shownTimelineModel() const override;
  std::shared_ptr<VQObject> shownTimelineObject() const override;
  // The optional keeps "no timeline is shown" apart from a timescale of 0.0, which a bare double
  // could not do.
  std::optional<double> shownTimelineTimescale() const override;
  VQStoryNodePtr shownTimelineStoryPath() const override;
  void moveShownTimeline(const QString &action, QObject *sender) override;
  void showExport(const QVariantList &selection, const std::shared_ptr<VQLibrary> &library,
                  const VQTimelineModelPtr &timeline, const VQExportRequest &request) override;
  void chooseMediaToImport(QObject *sender) override;
  void selectLibraryTags(const QList<VQTagNodePtr> &tags) override;
  void updateLibrarySelection(const QList<VQStoryNodePtr> &nodes, bool changeRoot, QObject *view) override;

  // A newly selected tab redraws the story panes.
  void tabViewDidSelect(VQTabView *tabView, const VQTabViewItemRef &item) override;

private:
  void timelineTabViewDidAddTab(const QVariant &item);
  void timelineTabViewDidRemoveTab(const QVariant &item);

  // A plain pointer with no default value, unlike the pane pointers below, so the constructor has
  // to set it. It has no part in ownership: the document must outlive every use made of it through
  // document().
  VQDocumentProtocol *document_;
  // Members are destroyed in reverse order of declaration: the screenplay editor first, then the
  // window, then this window document. Moving this line below window_ would turn the last two
  // around, and the window would then outlive its window document.
  std::unique_ptr<VQProjectWindowDocument> windowDocument_;
  std::unique_ptr<VQProjectWindow> window_;
  // The pane pointers start as null, so an accessor called before the panes are built returns null
  // rather than a stray address.
  VQLibraryViewController *libraryViewController_ = nullptr;
  VQPlayerViewController *playerViewController_ = nullptr;
  VQInspectorViewController *inspectorViewController_ = nullptr;
  VQTimecodeDisplay *timecodeDisplay_ = nullptr;
  VQTabView *timelineTabView_ = nullptr;
  std::unique_ptr<VQScreenplayEditorWindowController> screenplay_;
};

// The window controller of a project document that has its windows, or none.
VQWindowController *windowControllerOf(const VQDocument &document);
