#pragma once
// What the export window needs of the service sign-in and the uploaders:
// an authorization that can say whether it may sign requests, an uploader
// made by a factory, and the delegate through which an uploader reports.

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class QWidget;
class VQUploader;

class VQExportAuthorization {
public:
  virtual ~VQExportAuthorization() = default;
  virtual bool canAuthorize() const = 0;
};

class VQExportUploaderDelegate {
public:
  virtual ~VQExportUploaderDelegate() = default;
  virtual void updateUI() {}
  // total < 0: progress is an amount without a known end.
  virtual void updateProgress(double progress, double total, const QString &service) {
    (void)progress, (void)total, (void)service;
  }
  virtual void uploadComplete(VQUploader *uploader) { (void)uploader; }
  virtual void uploadStopped(VQUploader *uploader) { (void)uploader; }
};

// The window may let an uploader go from inside one of its delegate calls;
// an uploader owned through a shared_ptr holds itself (VQUploaderHold) for
// the length of any callback that can reach the delegate.
class VQUploader : public std::enable_shared_from_this<VQUploader> {
public:
  // No bytes either way for this long ends a request as a network error.
  static constexpr int kTransferTimeoutMs = 60000;

  virtual ~VQUploader() = default;
  void setMetadata(const QVariantMap &metadata) { metadata_ = metadata; }
  QVariantMap metadata() const { return metadata_; }
  void setDelegate(VQExportUploaderDelegate *delegate) { delegate_ = delegate; }
  VQExportUploaderDelegate *delegate() const { return delegate_; }
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool isUploading() const = 0;
  void setTransferTimeout(int ms) { transferTimeoutMs_ = ms; }
  int transferTimeout() const { return transferTimeoutMs_; }

private:
  QVariantMap metadata_;
  VQExportUploaderDelegate *delegate_ = nullptr;
  int transferTimeoutMs_ = kTransferTimeoutMs;
};

// Makes the uploader of a service ("Vimeo", "YouTube") for a movie file.
using VQUploaderFactory = std::function<std::shared_ptr<VQUploader>(
    const QString &service, const QUrl &file, const std::shared_ptr<VQExportAuthorization> &auth, QWidget *window)>;
