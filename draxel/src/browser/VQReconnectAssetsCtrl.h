#pragma once
// The missing-media window: lists the assets whose files are gone, searches
// a chosen folder for files of the same base names and submits the
// reconnected assets to the document as one undoable change. One window
// serves the process; it is not modal.

#include "library/VQAsset.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class VQDocumentProtocol;
class VQLibrary;

class VQReconnectAssetsCtrl : public QWidget {
  Q_OBJECT
public:
  static VQReconnectAssetsCtrl &missingAssetReconnector();
  VQReconnectAssetsCtrl();

  void setDocument(VQDocumentProtocol *document, QObject *documentObject);
  void setLibrary(const std::shared_ptr<VQLibrary> &library) { library_ = library; }
  // A new list clears what was found before.
  void setMissingAssets(const QList<std::shared_ptr<VQAsset>> &assets);
  const QList<std::shared_ptr<VQAsset>> &missingAssets() const { return missing_; }
  const QList<std::shared_ptr<VQAsset>> &foundAssets() const { return found_; }
  const QHash<QString, QString> &foundPaths() const { return foundPaths_; }

  void showWindow();
  void closeWindow() { close(); }
  void pathButtonPressed();
  void reconnectPressed();

  QTreeWidget *assetTable() const { return assetTable_; }
  QLabel *missingLabel() const { return missingLabel_; }
  QLabel *reconnectedLabel() const { return reconnectedLabel_; }
  QLineEdit *pathField() const { return pathField_; }
  QPushButton *reconnectButton() const { return reconnectButton_; }

private:
  void reloadTable();
  void updateLabels();

  QTreeWidget *assetTable_ = nullptr;
  QLabel *missingLabel_ = nullptr, *reconnectedLabel_ = nullptr;
  QLineEdit *pathField_ = nullptr;
  QPushButton *pathButton_ = nullptr, *reconnectButton_ = nullptr, *closeButton_ = nullptr;
  VQDocumentProtocol *document_ = nullptr;
  QPointer<QObject> documentObject_; // tells when the document is gone
  std::weak_ptr<VQLibrary> library_;
  QList<std::shared_ptr<VQAsset>> missing_, found_;
  QHash<QString, QString> foundPaths_;
};
