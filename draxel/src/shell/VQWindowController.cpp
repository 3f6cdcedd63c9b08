#include "shell/VQWindowController.h"

#include "browser/VQLibraryViewController.h"
#include "document/VQDocumentProtocol.h"
#include "inspector/VQInspectorViewController.h"
#include "kit/VQDocumentRegistry.h"
#include "kit/VQNotificationCenter.h"
#include "timeline_editor/VQTimecodeDisplay.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "ui/VQTabView.h"
#include "viewer/VQPlayerViewController.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>
#include <QtDebug>

VQWindowController::VQWindowController(VQDocumentProtocol *document)
    : document_(document), window_(std::make_unique<QWidget>()) {
  window_->setObjectName(QStringLiteral("VQDocument"));
  auto *mainSplit = new QSplitter(Qt::Vertical, window_.get());
  mainSplit->setObjectName(QStringLiteral("mainSplit"));
  topSplit_ = new QSplitter(Qt::Horizontal, mainSplit);
  topSplit_->setObjectName(QStringLiteral("topSplit"));

  libraryViewController_ = new VQLibraryViewController(document, this);
  playerViewController_ = new VQPlayerViewController(this);
  inspectorViewController_ = VQInspectorViewController::createController();
  inspectorViewController_->setParent(this);
  for (VQViewController *pane : {static_cast<VQViewController *>(libraryViewController_),
                                 static_cast<VQViewController *>(playerViewController_),
                                 static_cast<VQViewController *>(inspectorViewController_)})
    topSplit_->addWidget(pane->view());

  centerbarView_ = new QWidget(mainSplit);
  auto *bar = new QHBoxLayout(centerbarView_);
  bar->setContentsMargins(0, 0, 0, 0);
  timecodeDisplay_ = new VQTimecodeDisplay(centerbarView_);
  bar->addWidget(timecodeDisplay_);
  timelineTabView_ = new VQTabView(mainSplit);

  auto *layout = new QVBoxLayout(window_.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(mainSplit);
  VQDocumentRegistry::registerWindow(window_.get(), document);

  auto &center = VQNotificationCenter::defaultCenter();
  center.addObserver(this, VQTabViewDidAddTabViewItem, timelineTabView_, [this](const VQNotification &note) {
    timelineTabViewDidAddTab(note.userInfo.value(QStringLiteral("NSTabViewItem")));
  });
  center.addObserver(this, VQTabViewDidRemoveTabViewItem, timelineTabView_, [this](const VQNotification &note) {
    timelineTabViewDidRemoveTab(note.userInfo.value(QStringLiteral("NSTabViewItem")));
  });
}

VQWindowController::~VQWindowController() {
  VQNotificationCenter::defaultCenter().removeObserver(this);
  VQDocumentRegistry::unregisterWindow(window_.get());
}

VQTimelineViewController *VQWindowController::currentTimelineViewController() const {
  const VQTabViewItemRef item = timelineTabView_->selectedTabViewItem();
  return item ? qobject_cast<VQTimelineViewController *>(item->viewController()) : nullptr;
}

void VQWindowController::connectTimeCodeDisplay(VQTimelineViewController *controller) {
  if (!controller) {
    qWarning("Barf! nill VQTimelineViewController!");
    return;
  }
  controller->setTimecodeDisplay(timecodeDisplay_);
}

void VQWindowController::synchronizeWindowTitleWithDocumentName(const QString &name) { window_->setWindowTitle(name); }

void VQWindowController::timelineTabViewDidAddTab(const QVariant &item) {
  const auto ref = item.value<VQTabViewItemRef>();
  if (auto *controller = ref ? qobject_cast<VQTimelineViewController *>(ref->viewController()) : nullptr)
    controller->setDocDelegate(document_);
}

void VQWindowController::timelineTabViewDidRemoveTab(const QVariant &item) {
  const auto ref = item.value<VQTabViewItemRef>();
  if (auto *controller = ref ? qobject_cast<VQTimelineViewController *>(ref->viewController()) : nullptr)
    controller->setDocDelegate(nullptr);
}
