// The asset list's double clicks: the tag and usage popovers, opening a file
// and the trim window, and the trim edit it hands back.

#include "browser/VQLibraryListViewController.h"

#include "browser/VQAssetFileOpening.h"
#include "browser/VQLibraryPopovers.h"
#include "browser/VQTrimCtrl.h"
#include "kit/VQOperationQueue.h"
#include "library/VQAsset.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQLibrary.h"
#include "browser/VQTagHandler.h"
#include "story/VQStory.h"

#include <QCoreApplication>
#include <QUrl>

#include <cmath>

namespace {
// Trim windows are prepared here, one at a time, never on the GUI thread.
VQOperationQueue &trimPreparationQueue() {
  // Created on the first call and not deleted afterwards, so no destructor runs for the queue when
  // the program exits.
  static VQOperationQueue *queue = new VQOperationQueue(QStringLiteral("Library Trim Window"), 1);
  return *queue;
}

QUrl urlOfText(const QString &text) {
  return text.contains(QLatin1String("://")) ? QUrl(text) : QUrl::fromLocalFile(text);
}
} // namespace

// The column decides first, then the kind of node. A lock blocks the two popovers but not opening
// or trimming. A node that is neither external nor of a type containing "video" does nothing
// outside the "tags" and "used" columns.
void VQLibraryListViewController::doubleClick(const QModelIndex &clicked) {
  if (!view_ || !clicked.isValid() || clicked.column() >= columns_.size()) return;
  const VQStoryNodePtr node = nodeForIndex(clicked);
  if (!node) return;
  const QString &identifier = columns_[clicked.column()].identifier;
  const QRect cell = view_->visualRect(clicked);
  if (identifier == QLatin1String("tags")) {
    if (!node->isLocked()) popupTagEditor(node, cell);
  } else if (identifier == QLatin1String("used")) {
    if (!node->isLocked()) popupAssetUsageView(node, cell);
  } else if (node->isExternal()) {
    openFile(node);
  } else if (node->type().contains(QLatin1String("video"))) {
    trimWindow(QVariant::fromValue(node));
  }
}

void VQLibraryListViewController::openFile(const VQStoryNodePtr &node) { VQOpenAssetFile(node, view_); }

void VQLibraryListViewController::showPopover(QWidget *content, const QRect &cell) {
  // The previous popover is closed before its pointer is replaced, as nothing else here would
  // reach it afterwards.
  if (popover_) popover_->close();
  popover_ = content;
  VQShowPopoverBelow(content, view_, cell);
}

QWidget *VQLibraryListViewController::popupParent() const { return view_ ? view_->window() : nullptr; }

void VQLibraryListViewController::popupTagEditor(const VQStoryNodePtr &node, const QRect &cell) {
  // One handler serves every row. It is made at the first use, owned by this controller, and
  // pointed at the current document, story and node before each popover is built.
  if (!tagHandler_) tagHandler_ = new VQTagHandler(this);
  tagHandler_->setDocument(windowDocument());
  tagHandler_->setStory(story());
  tagHandler_->setNode(node);
  showPopover(tagHandler_->makePopover(popupParent()), cell);
}

void VQLibraryListViewController::popupAssetUsageView(const VQStoryNodePtr &node, const QRect &cell) {
  if (!assetUsageCtrl_) assetUsageCtrl_ = new VQAssetUsageCtrl(this);
  VQDocumentProtocol *document = windowDocument();
  assetUsageCtrl_->setDocument(document);
  // Without a document or node the popover still opens, with an empty list of timelines.
  assetUsageCtrl_->setTimelineNodes(document && node ? document->timelinesUsingAsset(node->asset())
                                                     : QList<VQStoryNodePtr>());
  showPopover(assetUsageCtrl_->makePopover(popupParent()), cell);
}

void VQLibraryListViewController::trimWindow(const QVariant &argument) {
  const VQStoryNodePtr node = argument.value<VQStoryNodePtr>();
  if (!node) return;
  trimNode_ = node;
  const std::shared_ptr<VQAsset> asset = node->asset();
  const double rate = asset ? asset->metadata().value(QStringLiteral("timescale")).toDouble() : 0;
  // The fraction is dropped before scaling: a rate of 25 gives 25000 and 23.976 gives 23000. A
  // missing asset, or a rate that is zero, negative or not finite, gives 0.
  const double timescale = std::isfinite(rate) && rate > 0 ? std::floor(rate) * 1000 : 0;
  const QUrl url = urlOfText(node->path());
  // The node is read here, on the calling thread. The queued operation captures plain values and
  // does not touch the node.
  const double in = node->start().toDouble(), out = node->end().toDouble(), at = node->scrubTime();
  const QString title = QStringLiteral("Trim: %1").arg(node->name());
  // The list may be deleted while the file is probed or the trim window is open. The handler then
  // finds a null pointer and drops the edit.
  QPointer<VQLibraryListViewController> self(this);
  // Probing the file may take a while; the window is GUI work.
  trimPreparationQueue().addOperation([self, url, in, out, at, timescale, title] {
    const VQTrimPreparation prepared = VQTrimPreparation::prepare(url, in, out, at, timescale);
    VQOperationQueue::mainQueue().addOperation([self, prepared, title] {
      // This runs later from the main queue, when the application object may already be gone. No
      // window can be made then.
      if (!QCoreApplication::instance()) return;
      VQTrimCtrl *window = VQTrimCtrl::open(prepared);
      window->trimHandler = [self](const VQTrimItem &item) {
        if (self) self->trim(&item);
      };
      window->setWindowTitle(title);
      window->showWindow();
    });
  });
}

void VQLibraryListViewController::trim(const VQTrimItem *item) {
  const auto s = story();
  const auto library = s ? s->library() : nullptr;
  // Infinite or NaN times are refused before they can reach the library.
  if (!item || !trimNode_ || !library || !std::isfinite(item->in) || !std::isfinite(item->out)) return;
  // "%g" keeps six significant digits, so 12.3456789 reads 12.3457 in the title. The library gets
  // the full values.
  const QString title = QStringLiteral("Trim Asset %1: %2 - %3")
                            .arg(trimNode_->name(), QString::asprintf("%g", item->in), QString::asprintf("%g", item->out));
  updateAssets(library->trimNode(trimNode_, item->in, item->out), title, view_, true);
}
