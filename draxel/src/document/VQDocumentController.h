#pragma once
// The program's document controller: keeps cloud-exchange documents out of
// the recent list and drives the update menu item.

#include <QByteArray>
#include <QObject>
#include <QString>

class VQDocumentController : public QObject {
  Q_OBJECT
public:
  static inline const QString CloudAssetType = QStringLiteral("com.velmora.cloudasset");
  static inline const QString CloudProjectType = QStringLiteral("com.velmora.cloudproject");

  explicit VQDocumentController(QObject *parent = nullptr);
  ~VQDocumentController() override;

  static VQDocumentController &sharedDocumentController();

  // Records the document in the recent list unless it is a cloud document.
  void noteNewRecentDocument(const QString &fileType, const QString &path);

  // The update item is enabled only while a newer build is known; every
  // other item is.
  bool validateMenuItem(const QByteArray &action) const;

public slots:
  // Opens the download page in the user's browser.
  void installUpdate(QObject *sender = nullptr);
};
