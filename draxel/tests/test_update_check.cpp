// The update check: version comparison, answers of a local server (good,
// refused, silent, oversized, not JSON), one request per run, answers asked
// for without waiting, and the menu item and download page of the document
// controller.

#include "document/VQDocument.h"
#include "document/VQDocumentController.h"
#include "document/VQUpdateChecker.h"
#include "kit/VQDefaults.h"
#include "kit/VQRecentDocuments.h"
#include "kit/VQScriptedPresenter.h"
#include "kit_test_support.h"
#include "library_fixtures.h"
#include "theme_test_support.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTemporaryDir>
#include <memory>
#include <QTcpServer>
#include <QUrlQuery>

namespace {
// Path and query together. The same text keys the server's answer, forms the endpoint and counts
// the requests, so these three have to agree exactly.
const QString kCheck = QStringLiteral("/scripts/app/latest_build_version.php?os=test");

// A server answering the check with the body (or, silent, never).
std::unique_ptr<LocalHttpServer> serving(const QByteArray &body, bool silent = false) {
  auto server = std::make_unique<LocalHttpServer>();
  server->setAnswer(kCheck, {200, body, silent});
  return server;
}
QUrl endpointOf(const LocalHttpServer &server) { return QUrl(server.url(kCheck)); }
} // namespace

TEST(UpdateCheck, VersionsCompareAfterTrailingZerosGo) {
  // An empty answer means there is nothing newer to offer, which also covers an empty version on
  // either side.
  struct Case {
    const char *release, *newest, *answer;
  } cases[] = {
      {"2.0", "2", ""},          {"2.0", "2.0.0", ""},      {"1.9", "1.10", "1.10"},
      {"1.10", "1.9", ""},       {"1.0", "", ""},           {"", "9.9", ""},
      {"1.0", "1.0.1", "1.0.1"}, {"2.10", "2.1", ""},       {"1.2", "1.2b", "1.2b"},
      {"1.99999999999999999999", "1.100000000000000000000", "1.100000000000000000000"},
      {"1.007", "1.7", ""},
  };
  // Components compare as numbers, so 1.10 beats 1.9 and 1.007 equals 1.7, and a letter suffix
  // makes 1.2b newer than 1.2. The long pair exceeds a 64-bit integer, so a conversion to one
  // would not order it correctly.
  for (const Case &c : cases)
    EXPECT_EQ(VQUpdateChecker::newerVersion(c.release, c.newest), QString(c.answer)) << c.release << " vs " << c.newest;
  // Whole zero components are dropped, not zero digits: "2.0.0" becomes "2", but "2.10" stays and
  // "10.0" becomes "10" rather than "1".
  EXPECT_EQ(VQUpdateChecker::versionWithoutTrailingZeros("2.0.0"), "2");
  EXPECT_EQ(VQUpdateChecker::versionWithoutTrailingZeros("2.10"), "2.10");
  EXPECT_EQ(VQUpdateChecker::versionWithoutTrailingZeros("10.0"), "10");
}

TEST(UpdateCheck, BuildVersionText) {
  // Empty parts fall back to "0.0.0" and "0", so the text keeps its shape.
  EXPECT_EQ(VQUpdateChecker::buildVersionString("", ""), "0.0.0 build 0");
  EXPECT_EQ(VQUpdateChecker::buildVersionString("1.2", "34"), "1.2 build 34");
  // The running program's come from the build.
  EXPECT_FALSE(VQUpdateChecker::releaseVersionString().isEmpty());
  EXPECT_EQ(VQUpdateChecker::buildVersionString(),
            VQUpdateChecker::releaseVersionString() + " build " + VQUpdateChecker::buildNumberString());
  EXPECT_FALSE(VQUpdateChecker::OSVersionString().contains(' '));
}

TEST(UpdateCheck, ServerAnswers) {
  // An answer counts if its status is 0, "0" or absent. The newest version must be a string inside
  // a top-level object, so the number 9.9 and the array give nothing, as does an empty body.
  struct Case {
    const char *body, *newer;
  } cases[] = {
      {R"({"status":0,"newest":"9.9"})", "9.9"},
      {R"({"status":1,"newest":"9.9"})", ""},
      {R"({"newest":"9.9"})", "9.9"},
      {R"({"status":"0","newest":"2.0"})", "2.0"},
      {R"({"status":0})", ""},
      {R"({"status":0,"newest":9.9})", ""},
      {R"([{"newest":"9.9"}])", ""},
      {"", ""},
  };
  VQLogCapture log;
  for (const Case &c : cases) {
    // Each case gets its own server and check, because a check keeps its first answer and would
    // repeat it for the next body.
    const auto server = serving(c.body);
    VQUpdateCheck check(endpointOf(*server), "1.0");
    EXPECT_EQ(check.newBuildAvailable(), QString(c.newer)) << c.body;
    EXPECT_EQ(server->requestsFor(kCheck), 1);
  }
  // Only an answer that is not JSON is logged.
  EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();

  const auto garbage = serving("<html>busy</html>");
  VQUpdateCheck check(endpointOf(*garbage), "1.0");
  EXPECT_EQ(check.newBuildAvailable(), "");
  // The logged text begins with a line break before "server response", and the count requires
  // exactly one such entry.
  EXPECT_EQ(log.count("\nserver response = <html>busy</html>"), 1);
}

TEST(UpdateCheck, AsksOncePerRun) {
  const auto server = serving(R"({"status":0,"newest":"3.1"})");
  VQUpdateCheck check(endpointOf(*server), "3.0");
  EXPECT_EQ(check.newBuildAvailable(), "3.1");
  EXPECT_EQ(check.newBuildAvailable(), "3.1");
  // Counted on both sides: the check sent one request and the server saw one, so the second call
  // was answered from memory.
  EXPECT_EQ(check.requestCount(), 1);
  EXPECT_EQ(server->requestsFor(kCheck), 1);
}

TEST(UpdateCheck, TheKnownAnswerNeverWaitsForTheSite) {
  // A site that never answers holds neither the question nor the check's
  // owner going away; the request runs on, once.
  const auto silent = serving(R"({"status":0,"newest":"9.9"})", true);
  {
    // The long limit makes blocking visible: a question or a destructor that waited for the silent
    // server would hold the test up here.
    VQUpdateCheck waiting(endpointOf(*silent), "1.0", 60000);
    EXPECT_EQ(waiting.knownNewBuild(), "");
    // The first question started the request; asking again while it is pending must not start
    // another, which the server's count confirms below.
    EXPECT_EQ(waiting.knownNewBuild(), "");
    EXPECT_FALSE(waiting.isAnswered());
  }
  // Waited for after the check has been destroyed, so the request must go out even though its
  // owner no longer exists.
  ASSERT_TRUE(spinUntil([&] { return silent->requestsFor(kCheck) == 1; }));

  // A site that answers: nothing until the answer is in, then the answer.
  const auto server = serving(R"({"status":0,"newest":"3.1"})");
  VQUpdateCheck check(endpointOf(*server), "3.0");
  EXPECT_EQ(check.knownNewBuild(), "");
  ASSERT_TRUE(spinUntil([&] { return check.isAnswered(); }));
  EXPECT_EQ(check.knownNewBuild(), "3.1");
  // The waiting form shares the answer that the non-waiting form fetched, so the request count
  // stays at 1.
  EXPECT_EQ(check.newBuildAvailable(), "3.1");
  EXPECT_EQ(check.requestCount(), 1);
}

TEST(UpdateCheck, UnreachableSilentAndOversizedServersGiveNothing) {
  // A port nobody listens on refuses at once.
  quint16 closedPort = 0;
  {
    QTcpServer probe;
    // Listening without a port number lets the system choose a free one. The probe closes at the
    // end of the block, leaving a port number that was usable a moment ago and now has no
    // listener.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    closedPort = probe.serverPort();
  }
  VQUpdateCheck refused(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort)), "1.0");
  EXPECT_EQ(refused.newBuildAvailable(), "");

  // A server that never answers is given up on; the outcome then stays.
  const auto silent = serving(R"({"status":0,"newest":"9.9"})", true);
  VQUpdateCheck waiting(endpointOf(*silent), "1.0", 300);
  EXPECT_EQ(waiting.newBuildAvailable(), "");
  // Giving up counts as the outcome. The second call returns it without asking again, so the
  // server still sees one request.
  EXPECT_EQ(waiting.newBuildAvailable(), "");
  EXPECT_EQ(silent->requestsFor(kCheck), 1);

  // Valid JSON past the cap is not read.
  QByteArray huge = R"({"status":0,"newest":"9.9","pad":")";
  // The filler alone is as long as the cap, so the whole body exceeds it while remaining valid
  // JSON that offers 9.9. The empty result can therefore come from the size limit alone.
  huge += QByteArray(VQUpdateCheck::MaxAnswerBytes, 'x') + "\"}";
  const auto big = serving(huge);
  VQUpdateCheck capped(endpointOf(*big), "1.0");
  EXPECT_EQ(capped.newBuildAvailable(), "");
}

TEST(UpdateCheck, ControllerMenuItemAndDownloadPage) {
  LocalHttpServer server;
  // Has to happen before the first check address is built, because both the check and the download
  // page derive their address from this setting. It is removed at the end so that the local
  // server's address does not stay in the defaults.
  VQDefaults::standard().setString("siteAddress", server.url("/"));
  const QUrl check = VQUpdateChecker::checkURL();
  EXPECT_EQ(check.toString(QUrl::RemoveQuery), server.url("/scripts/app/latest_build_version.php"));
  EXPECT_EQ(QUrlQuery(check).queryItemValue("os", QUrl::FullyDecoded), VQUpdateChecker::OSVersionString());
  // Drops scheme and host and keeps the encoded path with its query, the form in which the server
  // matches a request.
  const QString target = check.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded);
  server.setAnswer(target, {200, R"({"status":0,"newest":"999.0"})"});
  VQDocumentController &controller = VQDocumentController::sharedDocumentController();
  // Menus are validated on the main thread: the first look starts the check
  // and answers at once, without the site's answer.
  EXPECT_FALSE(controller.validateMenuItem("installUpdate"));
  EXPECT_TRUE(controller.validateMenuItem("newDocument"));
  // The controller and this line look at the same program-wide check, so once it is answered the
  // next validation can enable the item without a request of its own.
  ASSERT_TRUE(spinUntil([] { return VQUpdateChecker::programCheck().isAnswered(); }));
  EXPECT_TRUE(controller.validateMenuItem("installUpdate"));
  EXPECT_EQ(VQUpdateChecker::newBuildAvailable(), "999.0");
  // Two validations and the direct question together caused a single request.
  EXPECT_EQ(server.requestsFor(target), 1);

  VQScriptedPresenter presenter;
  // Opened addresses are recorded by the presenter and can be inspected. It is a local object, so
  // the shared pointer is reset right after the call and does not outlive it.
  VQPresenter::setShared(&presenter);
  controller.installUpdate();
  VQPresenter::setShared(nullptr);
  ASSERT_EQ(presenter.openedUrls.size(), 1);
  const QUrl page = presenter.openedUrls[0];
  EXPECT_EQ(page.toString(QUrl::RemoveQuery), server.url("/scripts/app/update_build.php"));
  const QUrlQuery query(page);
  EXPECT_EQ(query.queryItemValue("os", QUrl::FullyDecoded), VQUpdateChecker::OSVersionString());
  EXPECT_EQ(query.queryItemValue("app_version", QUrl::FullyDecoded), VQUpdateChecker::releaseVersionString());
  VQDefaults::standard().removeObjectForKey("siteAddress");
}

TEST(UpdateCheck, CloudDocumentsStayOutOfTheRecentList) {
  QTemporaryDir dir;
  VQDocumentController controller;
  // Notes a document by type and path alone; no file is written for it, so the list has to work
  // from what the document reports.
  const auto note = [&](const QString &type, const QString &name) {
    auto document = std::make_shared<VQDocument>();
    document->setTypeName(type);
    document->setPath(dir.filePath(name));
    controller.noteNewRecentDocument(document);
  };
  note(VQDocumentController::CloudProjectType, "x.zacloudproj");
  note(VQDocumentController::CloudAssetType, "y.zacloudasset");
  note("Velmora Project", "a.vqproj");
  const QStringList recent = controller.recentDocuments().paths();
  // Three documents were noted and one remains. The assertion also guards the access to recent[0].
  ASSERT_EQ(recent.size(), 1);
  EXPECT_TRUE(recent[0].endsWith("/a.vqproj"));
}
