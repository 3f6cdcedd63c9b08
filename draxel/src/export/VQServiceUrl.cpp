/*
 * Plain http needs a literal loopback IP: the name localhost does not parse as one.
 */
#include "export/VQServiceUrl.h"

#include <QHostAddress>

bool isSecureServiceUrl(const QUrl &url) {
  return url.isValid() && (url.scheme() == QLatin1String("https") ||
                           (url.scheme() == QLatin1String("http") && QHostAddress(url.host()).isLoopback()));
}
