/*
 * Builds page addresses from the update checker's site address by extending its path and setting
 * an optional fragment.
 */
#include "shell/VQWebSite.h"

#include "document/VQUpdateChecker.h"

namespace VQWebSite {

QUrl base() { return QUrl(VQUpdateChecker::siteAddress()); }

QUrl page(const QString &path, const QString &anchor) {
  QUrl url = base();
  QString joined = url.path();
  // A base path "/app/" with "/doc/x.html" gives "/app/doc/x.html", not a double slash; path must
  // bring its own leading slash.
  if (joined.endsWith(QLatin1Char('/')))
    joined.chop(1);
  url.setPath(joined + path);
  if (!anchor.isEmpty())
    url.setFragment(anchor);
  return url;
}

} // namespace VQWebSite
