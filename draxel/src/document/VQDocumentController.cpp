#include "document/VQDocumentController.h"

#include "document/VQUpdateChecker.h"
#include "kit/VQDefaults.h"
#include "kit/VQPresenter.h"
#include "kit/VQRecentDocuments.h"


VQDocumentController::VQDocumentController(QObject *parent) : QObject(parent) {}
VQDocumentController::~VQDocumentController() = default;

VQDocumentController &VQDocumentController::sharedDocumentController() {
  static VQDocumentController *const shared = new VQDocumentController;
  return *shared;
}

void VQDocumentController::noteNewRecentDocument(const QString &fileType, const QString &path) {
  if (fileType == CloudAssetType || fileType == CloudProjectType) return;
  VQRecentDocuments(VQDefaults::standard()).noteDocument(path);
}

bool VQDocumentController::validateMenuItem(const QByteArray &action) const {
  if (action == QByteArrayLiteral("installUpdate")) return !VQUpdateChecker::newBuildAvailable().isEmpty();
  return true;
}

void VQDocumentController::installUpdate(QObject *) { VQPresenter::shared().openUrl(VQUpdateChecker::latestBuildURL()); }
