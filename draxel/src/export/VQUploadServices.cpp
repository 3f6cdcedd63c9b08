/*
 * Looks up the network module's table once and keeps the answer, null included.
 */
#include "export/VQUploadServices.h"

#include "theme/VQNetworkModule.h"

const VQUploadServices *VQUploadServices::shared() {
  static const VQUploadServices *const services = VQNetworkModule.table<VQUploadServices>(VQ_UPLOAD_SERVICES_ENTRY);
  return services;
}
