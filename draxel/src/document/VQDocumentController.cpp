/*
 * Builds on the package document controller by deciding which documents enter the recent list,
 * whether the update item is enabled and what choosing it opens. The default constructor delegates
 * to the one taking a factory and defaults, so other document types or settings can be supplied
 * there.
 */
#include "document/VQDocumentController.h"

#include "document/VQDocument.h"
#include "document/VQUpdateChecker.h"
#include "kit/VQDefaults.h"
#include "kit/VQPresenter.h"

VQDocumentController::VQDocumentController()
    : VQDocumentController([] { return std::make_shared<VQDocument>(); }, VQDefaults::standard()) {}

VQDocumentController::VQDocumentController(Factory factory, VQDefaults &defaults)
    : VQPackageDocumentController(std::move(factory), defaults) {}

VQDocumentController &VQDocumentController::sharedDocumentController() {
  // Created on first use and never deleted, so static teardown cannot destroy it under a late
  // caller.
  static VQDocumentController *const shared = new VQDocumentController;
  return *shared;
}

bool VQDocumentController::isCloudType(const QString &typeName) {
  return typeName == CloudAssetType || typeName == CloudProjectType;
}

void VQDocumentController::noteNewRecentDocument(const DocumentPtr &document) {
  // A null document is still passed to the base class.
  if (document && isCloudType(document->typeName())) return;
  VQPackageDocumentController::noteNewRecentDocument(document);
}

bool VQDocumentController::validateMenuItem(const QByteArray &action) const {
  // Menus are validated on the main thread: only the answer already in counts.
  if (action == QByteArrayLiteral("installUpdate")) return !VQUpdateChecker::knownNewBuild().isEmpty();
  return true;
}

void VQDocumentController::installUpdate(QObject *) { VQPresenter::shared().openUrl(VQUpdateChecker::latestBuildURL()); }
