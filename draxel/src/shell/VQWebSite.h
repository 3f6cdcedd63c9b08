#pragma once
// Addresses of the product's web pages (user guide, support, release notes).
#include <QUrl>

namespace VQWebSite {
// The site's base address: the registered default the update check also asks.
QUrl base();
// base + path, with the anchor as fragment when given.
QUrl page(const QString &path, const QString &anchor = QString());
} // namespace VQWebSite
