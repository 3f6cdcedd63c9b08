#include "shell/VQWebSite.h"

#include <QtGlobal>

namespace VQWebSite {

QUrl base() {
  const QString override = qEnvironmentVariable("VELMORA_SITE");
  return QUrl(override.isEmpty() ? QStringLiteral("https://www.velmora.app") : override);
}

QUrl page(const QString &path, const QString &anchor) {
  QUrl url = base();
  QString joined = url.path();
  if (joined.endsWith(QLatin1Char('/')))
    joined.chop(1);
  url.setPath(joined + path);
  if (!anchor.isEmpty())
    url.setFragment(anchor);
  return url;
}

} // namespace VQWebSite
