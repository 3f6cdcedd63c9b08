#pragma once
// The project window, as far as the document needs it: the three panes in
// the top split, the centre bar's host with the timecode read-out, and the
// timeline tab view, whose tabs are hooked up to the document as they come
// and go.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class QSplitter;
class VQDocumentProtocol;
class VQInspectorViewController;
class VQLibraryViewController;
class VQPlayerViewController;
class VQTabView;
class VQTimecodeDisplay;
class VQTimelineViewController;

class VQWindowController : public QObject {
  Q_OBJECT
public:
  explicit VQWindowController(VQDocumentProtocol *document);
  ~VQWindowController() override;

  QWidget *window() const { return window_.get(); }
  VQDocumentProtocol *document() const { return document_; }
  VQLibraryViewController *libraryViewController() const { return libraryViewController_; }
  VQPlayerViewController *playerViewController() const { return playerViewController_; }
  VQInspectorViewController *inspectorViewController() const { return inspectorViewController_; }
  VQTabView *timelineTabView() const { return timelineTabView_; }
  QWidget *centerbarView() const { return centerbarView_; }
  VQTimecodeDisplay *timecodeDisplayPtr() const { return timecodeDisplay_; }
  QSplitter *topSplit() const { return topSplit_; }

  // The selected tab's timeline controller, or none.
  VQTimelineViewController *currentTimelineViewController() const;
  void connectTimeCodeDisplay(VQTimelineViewController *controller);
  // Window title after the document's name.
  void synchronizeWindowTitleWithDocumentName(const QString &name);

private:
  void timelineTabViewDidAddTab(const QVariant &item);
  void timelineTabViewDidRemoveTab(const QVariant &item);

  VQDocumentProtocol *document_;
  std::unique_ptr<QWidget> window_;
  QSplitter *topSplit_ = nullptr;
  VQLibraryViewController *libraryViewController_ = nullptr;
  VQPlayerViewController *playerViewController_ = nullptr;
  VQInspectorViewController *inspectorViewController_ = nullptr;
  QWidget *centerbarView_ = nullptr;
  VQTimecodeDisplay *timecodeDisplay_ = nullptr;
  VQTabView *timelineTabView_ = nullptr;
};
