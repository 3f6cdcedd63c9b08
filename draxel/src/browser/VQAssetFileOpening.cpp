/*
 * Turns the node's path into an address, checks it by scheme or by file kind, and passes it to the
 * desktop. A refused address and a failed opening end in the same alert; a null node returns
 * without one.
 */
#include "browser/VQAssetFileOpening.h"

#include "kit/VQPresenter.h"
#include "library/VQMediaExtensions.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

bool VQOpenAssetFile(const VQStoryNodePtr &node, QWidget *parent) {
  if (!node) return false;
  const QString path = node->path();
  // A path without "://" is taken literally, so a percent sign in a file name is not decoded.
  const QUrl url = path.contains(QLatin1String("://")) ? QUrl(path) : QUrl::fromLocalFile(path);
  const QString scheme = url.scheme().toLower();
  // Only what a viewer shows is opened: a program or launcher named in a
  // shared project must never run.
  bool supported = scheme == QLatin1String("http") || scheme == QLatin1String("https");
  if (url.isLocalFile()) {
    const QFileInfo file(url.toLocalFile());
    // A folder or a missing file fails isFile().
    supported = file.isFile() && (VQIsVisualURL(url) || VQIsAudioURL(url));
  }
  if (supported && VQPresenter::shared().openUrl(url)) return true;
  VQPresenter::shared().displayAlert(QCoreApplication::translate("VQAssetFileOpening", "File not supported"),
                                     url.isLocalFile() ? url.toLocalFile() : QUrl::fromPercentEncoding(path.toUtf8()),
                                     QCoreApplication::translate("VQAssetFileOpening", "Open File"), parent);
  return false;
}
