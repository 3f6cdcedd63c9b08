#include "shell/VQShellDocuments.h"

#include "kit/VQDefaults.h"
#include "kit/VQRecentDocuments.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

VQShellDocuments::~VQShellDocuments() = default;

namespace {
class StandInDocuments : public VQShellDocuments {
public:
  int documentCount() const override { return 0; }
  QStringList recentDocumentPaths() const override {
    return VQRecentDocuments(VQDefaults::standard()).paths();
  }
  bool createProject(const QVariantMap &, const QString &, const QString &, QString *error) override {
    if (error)
      *error = QCoreApplication::translate("VQShellDocuments", "Projects cannot be created in this build.");
    return false;
  }
  bool openProject(const QString &, QString *error) override {
    if (error)
      *error = QCoreApplication::translate("VQShellDocuments", "Projects cannot be opened in this build.");
    return false;
  }
  bool hasVisibleProjectWindow() const override { return false; }
  bool closeAllForQuit() override { return true; }
  bool closeAllWithoutAsking() override { return true; }
  void reopenAutosaved() override {}
};

VQShellDocuments *&installed() {
  static VQShellDocuments *documents = nullptr;
  return documents;
}
} // namespace

QString VQShellDocuments::autosaveFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("Autosave"));
}

VQShellDocuments &VQShellDocuments::shared() {
  static StandInDocuments standIn;
  return installed() ? *installed() : standIn;
}

void VQShellDocuments::install(VQShellDocuments *documents) { installed() = documents; }
