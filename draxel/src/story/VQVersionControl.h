#pragma once
// A small inline button that shows the version of one asset handle. A click
// opens the versions popover of its document's version controller, which
// registers the control when it enters a window of a document and
// unregisters it when it leaves.

#include "library/VQObject.h"

#include <QPushButton>
#include <QPointer>

struct VQNotification;
class VQVersionControl;

class VQVersionControlDelegate {
public:
  virtual ~VQVersionControlDelegate() = default;
  // NO keeps the current version.
  virtual bool versionControlShouldSelectVersion(VQVersionControl *, const QString &) { return true; }
  virtual void selectedVersionDidChange(const VQNotification &) {}
};

class VQVersionCreatorDelegate {
public:
  virtual ~VQVersionCreatorDelegate() = default;
  // Whether a version was added (copied from the control's) or deleted.
  virtual bool addVersion(VQVersionControl *control, const QString &version) = 0;
  virtual bool deleteVersion(VQVersionControl *control, const QString &version) = 0;
};

class VQVersionControl : public QPushButton {
  Q_OBJECT
public:
  explicit VQVersionControl(QWidget *parent = nullptr);
  ~VQVersionControl() override;
  void awakeFromNib();

  VQVersionControlDelegate *delegate = nullptr;
  VQVersionCreatorDelegate *versionCreator = nullptr;

  std::shared_ptr<VQObject> handle() const { return handle_; }
  // A new handle shows its version; the delegate is not asked.
  void setHandle(const std::shared_ptr<VQObject> &handle);
  QString version() const { return version_; }
  // Switches to another version of the same handle, unless the delegate refuses.
  void setVersion(const QString &version);
  vq_sptr<zi_handle> engineHandle() const;

protected:
  bool event(QEvent *event) override;

private:
  QObject *windowDocument() const;
  std::shared_ptr<VQObject> handle_;
  QString version_;
};
