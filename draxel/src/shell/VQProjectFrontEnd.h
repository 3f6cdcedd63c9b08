#pragma once
// The program's open projects: creates and opens project documents for the
// welcome window and later starts, keeps the recent list, closes a project
// with its window, and saves everything at quit.
#include "kit/VQPackageDocumentController.h"
#include "shell/VQShellDocuments.h"

#include <QHash>
#include <QObject>

class VQAppDelegate;
class VQDocument;

class VQProjectFrontEnd : public QObject, public VQShellDocuments {
  Q_OBJECT
public:
  // Installs itself as the shell's documents for its lifetime.
  explicit VQProjectFrontEnd(VQAppDelegate *delegate, QObject *parent = nullptr);
  ~VQProjectFrontEnd() override;

  int documentCount() const override;
  QStringList recentDocumentPaths() const override;
  bool createProject(const QVariantMap &settings, const QString &screenplayPath, const QString &title,
                     QString *error) override;
  QString proposedProjectName(const QString &screenplayPath) const override;
  bool openProject(const QString &path, QString *error) override;
  bool hasVisibleProjectWindow() const override;
  bool closeAllForQuit() override;
  bool closeAllWithoutAsking() override;
  void reopenAutosaved() override;

  VQPackageDocumentController &controller() { return controller_; }
  VQDocument *documentAt(int index) const;

signals:
  // An open finished (true) or failed with its message.
  void projectOpened(const QString &path, bool ok, const QString &error);

private slots:
  void projectWindowClosed();

private:
  bool closeFromWindow(QObject *document);
  void watchWindow(VQDocument *document);
  VQAppDelegate *delegate_;
  VQPackageDocumentController controller_;
  // Autosaved packages reopened as unsaved projects: removed once their
  // project closes (saved elsewhere, or let go by the user).
  QHash<VQPackageDocument *, QString> autosaved_;
};
