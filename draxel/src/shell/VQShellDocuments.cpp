#include "shell/VQShellDocuments.h"

#include "kit/VQDefaults.h"
#include "kit/VQRecentDocuments.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

VQShellDocuments::~VQShellDocuments() = default;

QString VQShellDocuments::proposedProjectName(const QString &screenplayPath) const {
  // Drops only the last suffix: "Act.One.txt" gives "Act.One".
  return QFileInfo(screenplayPath).completeBaseName();
}

namespace {
VQShellDocuments *&installed() {
  static VQShellDocuments *documents = nullptr;
  return documents;
}

std::function<void()> &provider() {
  static std::function<void()> provide;
  return provide;
}

// The documents the provider installed, or null.
VQShellDocuments *provided() {
  // The pointer is read again after the call because the provider returns nothing and reports only
  // through install(). If it installs nothing, the result is null and the next request runs it
  // again.
  if (!installed() && provider())
    provider()();
  return installed();
}

class StandInDocuments : public VQShellDocuments {
public:
  int documentCount() const override { return 0; }
  QStringList recentDocumentPaths() const override {
    return VQRecentDocuments(VQDefaults::standard()).paths();
  }
  bool createProject(const QVariantMap &settings, const QString &screenplayPath, const QString &title,
                     QString *error) override {
    if (VQShellDocuments *documents = provided())
      return documents->createProject(settings, screenplayPath, title, error);
    if (error)
      *error = QCoreApplication::translate("VQShellDocuments", "Projects cannot be created in this build.");
    return false;
  }
  bool openProject(const QString &path, QString *error) override {
    if (VQShellDocuments *documents = provided())
      return documents->openProject(path, error);
    if (error)
      *error = QCoreApplication::translate("VQShellDocuments", "Projects cannot be opened in this build.");
    return false;
  }
  bool hasVisibleProjectWindow() const override { return false; }
  // With no documents, none can stay open, so a quit may go on.
  bool closeAllForQuit() override { return true; }
  bool closeAllWithoutAsking() override { return true; }
  void reopenAutosaved() override {
    if (VQShellDocuments *documents = provided())
      documents->reopenAutosaved();
  }
};
} // namespace

QString VQShellDocuments::autosaveFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("Autosave"));
}

VQShellDocuments &VQShellDocuments::shared() {
  static StandInDocuments standIn;
  return installed() ? *installed() : standIn;
}

void VQShellDocuments::install(VQShellDocuments *documents) { installed() = documents; }

void VQShellDocuments::setProvider(std::function<void()> provide) { provider() = std::move(provide); }
