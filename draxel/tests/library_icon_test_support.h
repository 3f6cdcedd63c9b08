/*
 * Puts a working icon grid on screen whose time, pictures and dialogs the test controls. Nodes are
 * added to the builder first, by buildDefault() or add(); open() then builds the library, wires
 * story, document, view and controller together and shows the window. After that showChildrenOf()
 * picks the folder on display, and the lookups turn a node's name into its index, frame or tile.
 * Names are the keys throughout, so each must be unique within one grid.
 */
#pragma once
// A real icon grid over a small story: the controller, its collection view in
// a window that belongs to a recording document, a test clock for the hover
// and pictures made by a stand-in that names the asset it drew.

#include "browser/VQCollectionView.h"
#include "browser/VQLibraryIconViewController.h"
#include "kit/VQDocumentRegistry.h"
#include "kit/VQScriptedPresenter.h"
#include "library/VQAsset.h"
#include "library/VQEngineDictBuilder.h"
#include "library/VQLibrary.h"
#include "recording_document.h"
#include "story/VQStory.h"
#include "story_test_support.h"

#include <QHash>
#include <QWidget>

#include <map>

namespace {

// One-shot timers that fire only when the test says so.
class FakeTimers : public VQTimerSource {
public:
  Id startOneShot(double seconds, std::function<void()> fire) override {
    // Ids count up from 1 and the map sorts by id, so map order is starting order: begin is the
    // oldest timer and rbegin, which lastDelay() reads, the newest.
    pending_[++last_] = {seconds, std::move(fire)};
    return last_;
  }
  void cancel(Id id) override { pending_.erase(id); }
  std::size_t pending() const { return pending_.size(); }
  double lastDelay() const { return pending_.empty() ? -1 : pending_.rbegin()->second.first; }
  // Fires every pending timer, oldest first.
  void fireAll() {
    // The timers are taken out before they run, so a callback may start another one without
    // disturbing the loop. The new one waits for the next fireAll().
    auto due = std::move(pending_);
    pending_.clear();
    for (auto &[id, timer] : due) timer.second();
  }

private:
  Id last_ = 0;
  std::map<Id, std::pair<double, std::function<void()>>> pending_;
};

// A picture that says which asset it shows.
inline QImage namedPicture(const std::shared_ptr<VQAsset> &asset) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  image.setText(QStringLiteral("asset"), asset ? asset->name : QString());
  return image;
}

// Member order matters for teardown: members die in reverse, so presenter and timers go before
// controller, and window, document and library after it.
struct IconGrid {
  LibraryBuilder b;
  QHash<QString, QString> ids; // name -> node id
  std::shared_ptr<VQStory> story;
  std::shared_ptr<VQLibrary> library;
  std::unique_ptr<RecordingDocument> document;
  QWidget window;
  VQCollectionView *view = nullptr;
  std::unique_ptr<VQLibraryIconViewController> controller;
  FakeTimers timers;
  VQScriptedPresenter presenter;

  QString add(const QString &parent, const QString &name, const QString &level, const QString &type = {}) {
    // The parent must have been added before, since its id is looked up by name; an unknown name
    // yields the same empty id as the root's.
    const QString id = b.add(parent.isEmpty() ? QString() : ids.value(parent), name, level, type);
    ids.insert(name, id);
    if (level == QLatin1String("Clip"))
      b.setMeta(id, "url", VQEngineString(QStringLiteral("file:///no/such/folder/%1.take").arg(name)));
    return id;
  }
  // Film: Media [Stock [m1, m2]], F (group) [inner], a, b, Shot, Scene 1, Locked, stub, X, Last.
  void buildDefault() {
    add({}, "Film", "Project");
    add("Film", "Media", "MediaBin");
    add("Media", "Stock", "MediaFolder");
    add("Stock", "m1", "Clip", "video");
    add("Stock", "m2", "Clip", "video");
    add("Film", "F", "Group");
    add("F", "inner", "Clip", "video");
    for (const char *name : {"a", "b", "Shot"}) add("Film", name, "Clip", "video");
    add("Film", "Scene 1", "Scene");
    add("Film", "Locked", "Clip", "video");
    // The extra metadata is set through the id that add() has just recorded, so it has to follow
    // the add.
    b.setMeta(ids["Locked"], "locked", VQI32(1));
    add("Film", "stub", "Clip", "video");
    b.setMeta(ids["stub"], "status", VQI32(1));
    for (const char *name : {"X", "Last"}) add("Film", name, "Clip", "video");
  }
  // Call once the tree is complete: the library is built here, and nodes added to the builder
  // later are not passed on to it.
  void open(int width = 1000, int height = 600) {
    story = std::make_shared<VQStory>();
    library = VQLibrary::libraryWithLibrary(b.build(), story);
    story->setLibrary(library);
    document = std::make_unique<RecordingDocument>(library);
    window.resize(width, height);
    view = new VQCollectionView(&window);
    view->setGeometry(0, 0, width, height);
    controller = std::make_unique<VQLibraryIconViewController>(story);
    // The test clock and the picture maker go in before the view, so that nothing the view sets
    // off can use the real ones.
    controller->setTimerSource(&timers);
    controller->setThumbnailer([](const std::shared_ptr<VQAsset> &asset, double, const std::shared_ptr<VQLibrary> &,
                                  QSize) { return namedPicture(asset); });
    controller->setView(view);
    controller->setDocDelegate(document.get());
    // Ties the window to its document before it is shown, so a lookup by window finds the
    // recording document.
    VQDocumentRegistry::registerWindow(&window, document.get());
    VQPresenter::setShared(&presenter);
    window.show();
  }
  ~IconGrid() {
    // The shared presenter points at a member of this grid and must be let go before that member
    // dies.
    VQPresenter::setShared(nullptr);
    VQDocumentRegistry::unregisterWindow(&window);
    // The controller holds a pointer to timers, which is declared after it and would be destroyed
    // first. Resetting it here ends it while timers, view and document still exist.
    controller.reset();
  }
  VQStoryNodePtr at(const QString &name) { return story->nodeCache().value(ids.value(name)); }
  void showChildrenOf(const QString &name) {
    controller->setViewRoot(at(name));
    controller->refresh();
  }
  // Position among the nodes visible under the current root, which is also the view's item index;
  // -1 when the node is not among them. In the default tree with "F" as root, "inner" is the only
  // child.
  int indexOf(const QString &name) { return int(controller->visibleNodesForNode(controller->viewRoot()).indexOf(at(name))); }
  QRectF frameOf(const QString &name) {
    const auto attributes = view->collectionViewLayout().layoutAttributesForItem(indexOf(name));
    return attributes ? attributes->frame : QRectF();
  }
  VQThumbnailCtrl *tileOf(const QString &name) { return view->itemAtIndex(indexOf(name)); }
};

} // namespace
