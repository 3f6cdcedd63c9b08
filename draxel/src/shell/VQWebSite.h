#pragma once
// Addresses of the product's web pages (user guide, support, release notes).
#include <QUrl>

namespace VQWebSite {
// The site's base address; the environment variable VELMORA_SITE replaces it
// (a local server in tests).
QUrl base();
// base + path, with the anchor as fragment when given.
QUrl page(const QString &path, const QString &anchor = QString());
} // namespace VQWebSite
