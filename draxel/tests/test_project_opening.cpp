// ctest: one process per case
// The delegate and the welcome window live for the run, so each case starts
// in a process of its own. Opening projects from the welcome window's side:
// a missing package says it cannot be found and leaves the recent list; a
// damaged one is refused; in both cases the welcome window comes back, and
// the process keeps a window.

#include "document_test_support.h"
#include "kit/VQScriptedPresenter.h"
#include "kit_test_support.h"
#include "shell/VQAppDelegate.h"
#include "shell/VQProjectFrontEnd.h"
#include "shell/VQWelcomeCtrl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString alertText(const VQAlert &alert) { return alert.message + QLatin1Char('\n') + alert.informativeText; }

TEST(ProjectOpening, FailedAndMissingOpensBringBackTheWelcomeWindow) {
  QTemporaryDir dir;
  ScriptedPresenterScope scope;
  VQAppDelegate delegate;
  VQProjectFrontEnd frontEnd(&delegate);
  const QString damaged = dir.filePath(QStringLiteral("Damaged.vqproj"));
  QDir().mkpath(damaged);
  QFile library(damaged + QStringLiteral("/library"));
  ASSERT_TRUE(library.open(QIODevice::WriteOnly));
  library.write("not a library");
  library.close();
  struct Case {
    const char *what;
    QString path;
    const char *says;
    bool staysRecent;
  } cases[] = {
      {"missing", dir.filePath(QStringLiteral("Gone.vqproj")), "cannot be found", false},
      {"damaged", damaged, "Damaged.vqproj", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    scope.presenter.alerts.clear();
    frontEnd.controller().recentDocuments().noteDocument(c.path);
    delegate.welcomeCtrl()->show();
    delegate.hideWelcomeWindow(); // as choosing a Recent tile does
    QString error;
    frontEnd.openProject(c.path, &error);
    ASSERT_TRUE(spinUntil([&] { return !scope.presenter.alerts.isEmpty(); }));
    EXPECT_TRUE(alertText(scope.presenter.alerts.first()).contains(QLatin1String(c.says)))
        << alertText(scope.presenter.alerts.first()).toStdString();
    EXPECT_FALSE(alertText(scope.presenter.alerts.first()).contains(QLatin1String("Unknown Document Type")));
    EXPECT_TRUE(spinUntil([&] { return delegate.welcomeCtrl()->isVisible(); }));
    EXPECT_EQ(frontEnd.documentCount(), 0);
    EXPECT_EQ(frontEnd.recentDocumentPaths().contains(c.path), c.staysRecent);
  }
}

} // namespace
