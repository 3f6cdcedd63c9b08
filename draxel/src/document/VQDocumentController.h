#pragma once
// The program's document controller: project documents, cloud-exchange
// documents kept out of the recent list, and the update menu item.

#include "kit/VQPackageDocumentController.h"

#include <QByteArray>
#include <QString>

class VQDocumentController : public VQPackageDocumentController {
  Q_OBJECT
public:
  static inline const QString CloudAssetType = QStringLiteral("com.velmora.cloudasset");
  static inline const QString CloudProjectType = QStringLiteral("com.velmora.cloudproject");

  // Over project documents and the standard defaults.
  VQDocumentController();
  VQDocumentController(Factory factory, VQDefaults &defaults);

  static VQDocumentController &sharedDocumentController();

  void noteNewRecentDocument(const DocumentPtr &document) override;
  static bool isCloudType(const QString &typeName);

  // The update item is enabled only once the site has announced a newer
  // build (asking never waits for it); every other item is.
  bool validateMenuItem(const QByteArray &action) const;

public slots:
  // Opens the download page in the user's browser.
  void installUpdate(QObject *sender = nullptr);
};
