/*
 * Passes the request to the network module's service, looked up once; a null result is kept, so
 * later calls answer empty without another look-up.
 */
#include "theme/VQHttpGet.h"

#include "theme/VQNetworkModule.h"

QByteArray VQHttpGet(const QUrl &url, const VQHttpLimits &limits) {
  static const VQHttpService *const service = VQNetworkModule.table<VQHttpService>(VQ_HTTP_SERVICE_ENTRY);
  return service ? service->get(url, limits) : QByteArray();
}
