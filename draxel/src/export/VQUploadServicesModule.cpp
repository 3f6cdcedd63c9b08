// The network module's entry for the services' uploads.
#include "export/VQBrowserSignIn.h"
#include "export/VQUploadServices.h"
#include "export/VQVimeoUploader.h"
#include "export/VQYouTubeUploader.h"
#include "theme/VQNetworkModule.h"

#include <QtDebug>

namespace {
std::shared_ptr<VQUploader> makeUploader(const QString &service, const QUrl &file,
                                         const std::shared_ptr<VQExportAuthorization> &auth, QWidget *window) {
  // The uploaders need the tokens of a VQServiceAuthorization; a null or different authorization
  // gives null here.
  auto signedIn = std::dynamic_pointer_cast<VQServiceAuthorization>(auth);
  if (!signedIn) return nullptr;
  if (service == QLatin1String("YouTube")) return std::make_shared<VQYouTubeUploader>(file, signedIn, window);
  if (service == QLatin1String("Vimeo")) return std::make_shared<VQVimeoUploader>(file, signedIn, window);
  qWarning().noquote() << "export: no uploader for" << service << "in this build";
  return nullptr;
}

// A parent owns the sign-in; without one the caller must delete it.
VQServiceSignIn *newSignIn(VQServiceConfig config, QObject *parent) { return new VQBrowserSignIn(std::move(config), parent); }

std::shared_ptr<VQKeyring> newKeyring() { return std::make_shared<VQSecretServiceKeyring>(); }

// The functions are listed in the order VQUploadServices declares its pointers; change both
// together.
const VQUploadServices kServices{&makeUploader, &newSignIn, &newKeyring};
} // namespace

// This name must match VQ_UPLOAD_SERVICES_ENTRY, by which shared() looks the table up.
VQ_MODULE_ENTRY(vq_upload_services, kServices)
