#pragma once
// The services' uploaders, the browser sign-in and the keyring, made by the
// network module (see theme/VQNetworkModule.h).

#include "export/VQExportUploader.h"
#include "export/VQKeyring.h"
#include "export/VQServiceSignIn.h"

struct VQUploadServices {
  // The service's own uploader for an authorization of the browser sign-in;
  // null for another authorization or an unknown service.
  VQUploaderFactory::result_type (*makeUploader)(const QString &service, const QUrl &file,
                                                 const std::shared_ptr<VQExportAuthorization> &auth, QWidget *window);
  VQServiceSignIn *(*newSignIn)(VQServiceConfig config, QObject *parent);
  std::shared_ptr<VQKeyring> (*newKeyring)();

  // Null (reported) when the network module cannot be loaded.
  static const VQUploadServices *shared();
};
#define VQ_UPLOAD_SERVICES_ENTRY "vq_upload_services"
