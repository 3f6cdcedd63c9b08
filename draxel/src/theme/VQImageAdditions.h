#pragma once
// Services on images: tinted drawing of template images, file and web-link
// icons with a process-wide cache, and PNG saving.

#include "theme/VQImage.h"

#include <QColor>
#include <QStringList>
#include <QUrl>

#include <functional>

class QPainter;

namespace VQAdditions {

// A copy whose painted pixels take the colour and keep their coverage.
VQImage _tintedImageWithColor(const VQImage &image, const QColor &color);
// Draws a template image tinted, any other image as it is.
void drawInRect(const VQImage &image, QPainter &painter, const QRectF &rect, const QColor &tint);

// The icon of a file (by its kind) or of a web site (its favicon, from the
// first favicon service that gives an image, else the second); no image for
// no URL or when nothing could be made. A made icon goes into the icon cache.
// A web look-up blocks the calling thread: call it off the main thread.
VQImage imagePreviewOfFile(const QUrl &url, const QSizeF &size, bool asIcon);
// The cached icon of the URL; otherwise the stand-by image at once, while a
// background job makes the icon and then calls the handler on the main thread
// (the handler asks again). No URL gives no image.
VQImage quickIconForFile(const QUrl &url, const VQImage &altImage, const std::function<void()> &handler);

// A horizontal three-part image: the caps at their own widths at both ends,
// the centre stretched between them, all as high as the rectangle.
void drawThreePartImage(QPainter &painter, const QRectF &rect, const VQImage &start, const VQImage &centre,
                        const VQImage &end);

// Writes the image at its size in points as PNG, whole or not at all.
// Failures are not reported.
void savePNGatPath(const VQImage &image, const QString &path);

// The two favicon URL templates ("%1" stands for the host), from the defaults
// "faviconServiceURL" and "faviconServiceURLAlt".
QStringList faviconServiceTemplates();

} // namespace VQAdditions
