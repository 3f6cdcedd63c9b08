#pragma once
// One per document: lists an asset's versions in a popover for the version
// control that was clicked, and adds (a copy of the shown version) and
// deletes versions by posting the changed asset for the document to install.

#include "story/VQVersionControl.h"

#include "vqbase/vq_library.h"

#include <QFrame>
#include <QPointer>
#include <QStringList>

class QListView;
class QStringListModel;
class QPushButton;

// The popover's content: the versions of one handle, in the library's order.
class VQVersionPopoverViewController : public QObject {
  Q_OBJECT
public:
  explicit VQVersionPopoverViewController(QWidget *popover);

  QString selectedVersion;
  QStringList versions() const { return versions_; }
  void setVersions(const QStringList &versions);
  QPointer<VQVersionControl> versionControl;
  QListView *listView() const { return listView_; }
  QPushButton *addButton() const { return add_; }
  QPushButton *deleteButton() const { return delete_; }

  void viewWillAppear();
  void addVersion();
  void deleteVersion();
  void tableViewSelectionDidChange();

private:
  QStringList versions_;
  QListView *listView_;
  QStringListModel *model_;
  QPushButton *add_, *delete_;
};

class VQVersionController : public QObject, public VQVersionControlDelegate, public VQVersionCreatorDelegate {
  Q_OBJECT
public:
  static void addDocument(QObject *document);
  static VQVersionController *instanceForDocument(QObject *document);
  static void removeDocument(QObject *document);

  bool registerView(VQVersionControl *control, const std::shared_ptr<VQObject> &handle);
  void unregisterView(VQVersionControl *control);
  void libraryDidChange(const QVariantMap &userInfo);

  bool addVersion(VQVersionControl *control, const QString &version) override;
  bool deleteVersion(VQVersionControl *control, const QString &version) override;

  vq_sptr<zi_library> lib;
  QFrame *popover() const { return popover_; }
  VQVersionPopoverViewController *popoverContent() const { return content_; }
  // The versions of the handle's asset in the library, in its order.
  QStringList versionsOf(const vq_sptr<zi_handle> &handle) const;

public slots:
  void showPopover(QObject *sender);

private:
  explicit VQVersionController(QObject *document);
  void post(const vq_sptr<zi_asset> &asset);

  QPointer<QFrame> popover_;
  VQVersionPopoverViewController *content_ = nullptr;
};
