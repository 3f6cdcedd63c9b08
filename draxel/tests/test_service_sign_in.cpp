// Browser sign-in to the upload services against a scripted service on
// 127.0.0.1: PKCE, the loopback listener, state checking, codes holding
// "/", the panes' status, the keyring (a double) and the error paths.

#include "export/VQBrowserSignIn.h"
#include "export/VQExportServiceViewController.h"
#include "export/VQExportWindowController.h"
#include "export/VQServiceSignIn.h"

#include "document_test_support.h"
#include "fake_http_server.h"
#include "kit/VQDefaults.h"
#include "kit/VQScriptedPresenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>
#include <qt6keychain/keychain.h>

namespace {
// Keeps secrets in memory and calls done before returning, so a test can look at the result at
// once. Deleted keys are listed in order, even those that were never stored.
struct RecordingKeyring : VQKeyring {
  QHash<QString, QString> items;
  QStringList deleted;
  void writeSecret(const QString &key, const QString &secret, Done done) override {
    items.insert(key, secret);
    done(true, {});
  }
  void deleteSecret(const QString &key, Done done) override {
    deleted << key;
    items.remove(key);
    done(true, {});
  }
};

// A service that redirects its authorize page back to the loopback with a
// code, and swaps the code for a token only with the right PKCE verifier.
struct FakeService {
  FakeHttpServer server;
  // The slash is there on purpose: it has to survive percent encoding in the redirect and again in
  // the token request.
  QByteArray code = "4/abc";
  bool spoilState = false;
  QUrlQuery authorize, token;
  QJsonObject tokenReply{{"access_token", "tok"}, {"refresh_token", "ref"}, {"token_type", "bearer"},
                         {"expires_in", 3600}, {"user", QJsonObject{{"name", "Ann"}}}};

  // The handlers read the members when a request arrives, so a test may change the code, the state
  // flag or the token reply after construction.
  FakeService() {
    server.route("GET", "/auth", [this](const FakeHttpRequest &r) {
      // The query is kept because the token step needs its challenge, and the tests inspect it
      // afterwards.
      authorize = QUrlQuery(QUrl(QString::fromUtf8(r.target)).query());
      QUrl back(authorize.queryItemValue("redirect_uri", QUrl::FullyDecoded));
      const QString state = spoilState ? QStringLiteral("forged") : authorize.queryItemValue("state", QUrl::FullyDecoded);
      // Both values are encoded one by one, so "4/abc" travels as "4%2Fabc" and no character in
      // them can split the query.
      back.setQuery("code=" + QUrl::toPercentEncoding(QString::fromUtf8(code)) + "&state=" + QUrl::toPercentEncoding(state));
      return FakeHttpResponse{302, {{"Location", back.toEncoded()}}, {}};
    });
    server.route("POST", "/token", [this](const FakeHttpRequest &r) {
      // Form bodies write a space as "+", which QUrlQuery leaves alone. The swap must come before
      // decoding, since a real plus arrives as "%2B" and would otherwise be lost.
      token = QUrlQuery(QString::fromUtf8(r.body).replace('+', ' '));
      const QByteArray verifier = token.queryItemValue("code_verifier", QUrl::FullyDecoded).toUtf8();
      // The token is given only if the code matches, a verifier was sent, and its hash equals the
      // challenge from the authorize request. So /auth must have been visited first.
      const bool ok = token.queryItemValue("code", QUrl::FullyDecoded).toUtf8() == code && !verifier.isEmpty() &&
                      VQServiceSignIn::challengeFor(verifier) == authorize.queryItemValue("code_challenge");
      if (!ok) return FakeHttpResponse{400, {{"Content-Type", "application/json"}}, R"({"error":"invalid_grant"})"};
      return FakeHttpResponse{200, {{"Content-Type", "application/json"}}, QJsonDocument(tokenReply).toJson()};
    });
  }
  // Points the stored settings, such as "upload.YouTube.auth.url", at this server. An empty client
  // id stands for a service that was never set up.
  void configure(const QString &service, const QString &clientId = QStringLiteral("id-1")) {
    VQDefaults &d = VQDefaults::standard();
    d.setObject("upload." + service + ".client.id", clientId);
    d.setObject("upload." + service + ".client.secret", "s3cret");
    d.setObject("upload." + service + ".auth.url", server.url("/auth").toString());
    d.setObject("upload." + service + ".token.url", server.url("/token").toString());
  }
  // The defaults are shared by the whole process, so the keys of all three services go; otherwise
  // a later test would find the address of a server that is gone.
  ~FakeService() {
    for (const char *s : {"YouTube", "Vimeo", "Facebook"})
      for (const char *k : {"client.id", "client.secret", "auth.url", "token.url"})
        VQDefaults::standard().removeObjectForKey(QStringLiteral("upload.%1.%2").arg(s, k));
  }
};

// The browser: follows the authorize page's redirect to the loopback listener.
void followInBrowser(const QUrl &url) {
  // Static, so the manager outlives this call and the request can finish after the return. Qt 6
  // follows redirects by default, which is what carries the code to the listener; the reply
  // deletes itself when finished.
  static QNetworkAccessManager browser;
  QNetworkReply *reply = browser.get(QNetworkRequest(url));
  QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

// True when a socket listens on this port, and only on 127.0.0.1.
bool listensOnlyOnLoopback(quint16 port) {
  int loopback = 0, other = 0;
  for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    QFile f(QString::fromLatin1(table));
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray &line : f.readAll().split('\n')) {
      const QList<QByteArray> cols = line.simplified().split(' ');
      // This also drops blank lines, which have too few columns, and the header row, whose fourth
      // column is no state number.
      if (cols.size() < 4 || cols[3] != "0A") continue; // LISTEN
      const QList<QByteArray> local = cols[1].split(':');
      if (local.value(1).toUInt(nullptr, 16) != port) continue;
      (local[0] == "0100007F" ? loopback : other)++;
    }
  }
  // Exactly one loopback listener is required, so a port nobody listens on fails too.
  return loopback == 1 && other == 0;
}

// Members are built from top to bottom and destroyed in reverse: the presenter scope and the
// service exist before the window and outlast it.
struct SignInRun {
  ScriptedPresenterScope scope;
  FakeService service;
  std::shared_ptr<RecordingKeyring> keyring = std::make_shared<RecordingKeyring>();
  VQExportWindowController window;
  SignInRun() {
    window.setModalLoopEnabled(false);
    window.setKeyring(keyring);
    window.showWindow({{"title", "Trailer"}, {"longtitle", "Film-Trailer"}, {"duration", "00:00:10:00"},
                       {"video.framerate", 25.0}, {"audio.channels", 2}});
  }
  // Signs in and lets the browser answer; true when the sign-in ended.
  // remember: the answer to the dialog's keyring box.
  bool signIn(void (VQExportWindowController::*how)(), int timeoutMs = 3000, bool remember = false) {
    // The answer is queued before the sign-in starts, because the dialog comes up during that
    // call. Button 0 is "Sign In".
    scope.presenter.answerAlert(VQAlertResponse{0, remember, {}});
    (window.*how)();
    // No handler means that the sign-in never began, so there is nothing to wait for.
    VQServiceSignIn *signIn = window.redirectHTTPHandler();
    if (!signIn) return false;
    signIn->setTimeout(timeoutMs);
    // The spy must be in place before the browser answers, or the finished signal could be missed.
    QSignalSpy done(signIn, &VQServiceSignIn::finished);
    if (!QTest::qWaitFor([&] { return !scope.presenter.openedUrls.isEmpty(); }, 2000)) return false;
    // Checked before the browser is let loose, while the listener is still open; the tests expect
    // it closed once the sign-in has ended.
    EXPECT_TRUE(listensOnlyOnLoopback(quint16(signIn->redirectUri().port())));
    followInBrowser(scope.presenter.openedUrls.last());
    // Waits 2000 ms longer than the sign-in's own limit, so an end by timeout is seen as well:
    // 1500 gives 3500. The result says only that it ended, not that it succeeded.
    return done.wait(timeoutMs + 2000);
  }
};
} // namespace

TEST(ServiceSignIn, YouTubeWithPkceAndLoopbackRedirect) {
  SignInRun run;
  run.service.configure("YouTube");
  ASSERT_TRUE(run.signIn(&VQExportWindowController::signIntoYouTube));

  const QUrlQuery &a = run.service.authorize;
  EXPECT_EQ(a.queryItemValue("code_challenge_method"), "S256");
  EXPECT_EQ(a.queryItemValue("client_id"), "id-1");
  EXPECT_EQ(a.queryItemValue("response_type"), "code");
  EXPECT_EQ(a.queryItemValue("scope", QUrl::FullyDecoded), "https://www.googleapis.com/auth/youtube.upload");
  const QUrl redirect(a.queryItemValue("redirect_uri", QUrl::FullyDecoded));
  EXPECT_EQ(redirect.host(), "127.0.0.1");
  EXPECT_GT(redirect.port(), 0);
  // The token request names the very address the browser came back to.
  EXPECT_EQ(run.service.token.queryItemValue("redirect_uri", QUrl::FullyDecoded), redirect.toString());
  // The fake swapped the code only for the right verifier; the "/" came through whole.
  EXPECT_EQ(run.service.token.queryItemValue("code", QUrl::FullyDecoded), "4/abc");
  EXPECT_EQ(run.service.token.queryItemValue("client_secret"), "s3cret");

  // Success shows here, since the helper also returns true for a sign-in that was refused.
  EXPECT_TRUE(run.window.canAuthorize(VQExportWindowController::YouTube));
  EXPECT_EQ(run.window.youTubeCtrl()->loginStatusLabel()->text(), "Signed into YouTube");
  EXPECT_EQ(run.window.youTubeCtrl()->signInButton()->text(), "Signed In");
  EXPECT_FALSE(run.window.youTubeCtrl()->signInButton()->isEnabled());
  EXPECT_FALSE(run.window.redirectHTTPHandler()->isListening());
  // Not asked to be remembered: nothing reaches the keyring.
  EXPECT_TRUE(run.keyring->items.isEmpty());
  run.window.signOutFromYouTube();
  EXPECT_FALSE(run.window.canAuthorize(VQExportWindowController::YouTube));
}

TEST(ServiceSignIn, VimeoNamesTheUserAndIsRememberedOnlyWhenAsked) {
  SignInRun run;
  run.service.configure("Vimeo");
  // A choice stored earlier would preset the box, so it is removed before the first dialog.
  VQDefaults::standard().removeObjectForKey("Vimeo.shouldPersistUser");
  // The first dialog shows the box off; cancelling keeps the choice all the same.
  run.scope.presenter.answerAlert(VQAlertResponse{1, true, {}});
  // The queued answer presses button 1, Cancel, with the box ticked. No page may open, yet the
  // tick must be stored.
  run.window.signIntoVimeo();
  ASSERT_EQ(run.scope.presenter.alerts.size(), 1);
  const VQAlert dialog = run.scope.presenter.alerts[0];
  EXPECT_EQ(dialog.message, "Sign in to Vimeo");
  EXPECT_EQ(dialog.buttons, (QStringList{"Sign In", "Cancel"}));
  EXPECT_TRUE(dialog.showsSuppressionButton);
  EXPECT_EQ(dialog.suppressionTitle, "Remember me in the keyring");
  EXPECT_FALSE(dialog.suppressionChecked);
  EXPECT_TRUE(run.scope.presenter.openedUrls.isEmpty());
  EXPECT_TRUE(VQDefaults::standard().boolForKey("Vimeo.shouldPersistUser"));

  ASSERT_TRUE(run.signIn(&VQExportWindowController::signIntoVimeo, 3000, true));
  EXPECT_TRUE(run.scope.presenter.alerts[1].suppressionChecked); // preset from the stored choice
  VQDefaults::standard().removeObjectForKey("Vimeo.shouldPersistUser");
  // The name comes from the "user" object in the fake's token reply.
  EXPECT_EQ(run.window.vimeoCtrl()->loginStatusLabel()->text(), "Signed into Vimeo as Ann");
  EXPECT_EQ(run.service.authorize.queryItemValue("scope", QUrl::FullyDecoded), "upload edit");
  // The key is taken from the loaded configuration, so the test does not repeat its text.
  const QString key = VQServiceConfig::load("Vimeo").keychain;
  ASSERT_TRUE(run.keyring->items.contains(key));
  // What is stored is a JSON document, not a bare token, so it is parsed before the comparison.
  EXPECT_EQ(QJsonDocument::fromJson(run.keyring->items[key].toUtf8())["refresh_token"].toString(), "ref");
  run.window.signOut();
  // Signing out must delete just this one key, and only once.
  EXPECT_EQ(run.keyring->deleted, QStringList{key});
  EXPECT_FALSE(run.window.canAuthorize(VQExportWindowController::Vimeo));
}

TEST(ServiceSignIn, RefusedSignInsLeaveTheServiceSignedOut) {
  // Each case breaks one step: the returned state, or the token exchange. The second relies on its
  // new route taking over from the first one, which would accept "other" because it compares
  // against the changed code.
  struct Case {
    const char *what;
    std::function<void(FakeService &)> spoil;
  } cases[] = {
      {"forged state", [](FakeService &s) { s.spoilState = true; }},
      {"token refused", [](FakeService &s) { s.code = "other"; s.server.route("POST", "/token", [](const FakeHttpRequest &) {
                           return FakeHttpResponse{400, {}, R"({"error":"invalid_grant"})"};
                         }); }},
  };
  for (const Case &c : cases) {
    // A new run for each case, so no login, setting or listener carries over from the one before.
    SignInRun run;
    run.service.configure("YouTube");
    c.spoil(run.service);
    // A refusal must still end in the finished signal; a sign-in that hangs fails here and not in
    // the checks below.
    ASSERT_TRUE(run.signIn(&VQExportWindowController::signIntoYouTube, 1500)) << c.what;
    EXPECT_FALSE(run.window.canAuthorize(VQExportWindowController::YouTube)) << c.what;
    EXPECT_NE(run.window.youTubeCtrl()->loginStatusLabel()->text(), "Signed into YouTube") << c.what;
    EXPECT_FALSE(run.window.redirectHTTPHandler()->isListening()) << c.what;
  }
}

TEST(ServiceSignIn, MissingClientIdOrEndpointsEndInTheErrorPaths) {
  for (const char *service : {"YouTube", "Vimeo", "Facebook"}) {
    SignInRun run;
    // The endpoints are filled in and only the id is empty, so the alert can have no other cause.
    run.service.configure(service, QString());
    if (QString(service) == "YouTube") run.window.signIntoYouTube();
    else if (QString(service) == "Vimeo") run.window.signIntoVimeo();
    else run.window.signIntoFacebook();
    ASSERT_EQ(run.scope.presenter.alerts.size(), 1) << service;
    EXPECT_EQ(run.scope.presenter.alerts[0].message, "Sign In Error");
    EXPECT_TRUE(run.scope.presenter.openedUrls.isEmpty());
  }
  // Facebook with an id but no endpoints: logged, nothing opened, no alert.
  SignInRun run;
  // Set directly and not through configure, which would fill in the endpoints too. The destructors
  // of the runs above have already removed theirs, and this run's destructor removes the id.
  VQDefaults::standard().setObject("upload.Facebook.client.id", "1234");
  run.window.signIntoFacebook();
  EXPECT_TRUE(run.scope.presenter.alerts.isEmpty());
  EXPECT_TRUE(run.scope.presenter.openedUrls.isEmpty());
  EXPECT_FALSE(run.window.canAuthorize(VQExportWindowController::Facebook));
  // Plain http to anything but the loopback is refused as well.
  VQServiceConfig config = VQServiceConfig::load("YouTube");
  config.clientId = "x";
  // Only the token address uses plain http to a foreign host, and that alone must make start
  // return false before a page is opened.
  config.tokenUrl = "http://example.invalid/token";
  VQBrowserSignIn plain(config);
  EXPECT_FALSE(plain.start());
}

TEST(ServiceSignIn, KeyringWithoutSecretServiceKeepsNothingElsewhere) {
  // A session bus that does not exist: the job must fail, not fall back to a file.
  const QByteArray oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  QTemporaryDir config;
  // The path lies in a new empty directory, so no bus can answer there. The configuration home
  // points to the same directory, where a fallback file would show up.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + config.filePath("no-bus").toUtf8());
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  VQSecretServiceKeyring keyring;
  bool done = false, ok = true;
  // The process id keeps the key apart from those of other test runs. ok starts as true, so the
  // false expected below has to come from the callback.
  keyring.writeSecret("velmora: test " + QString::number(QCoreApplication::applicationPid()), "secret",
                      [&](bool success, const QString &) { done = true, ok = success; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
  EXPECT_FALSE(ok);
  EXPECT_TRUE(QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
  // The environment belongs to the whole process, so later tests need the earlier values back.
  qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
  qputenv("XDG_CONFIG_HOME", oldConfig);
}

// The real Secret Service, on a private session bus with its own keyring in a
// scratch home: the test starts itself again under dbus-run-session.
TEST(ServiceSignIn, KeyringWritesAndDeletesInAPrivateSecretService) {
  const QString key = QStringLiteral("velmora: test");
  // The test plays two parts. With this variable set it is the child inside the private session
  // and does the real work; without it, it is the parent that starts that child and judges its
  // output.
  if (qEnvironmentVariableIsSet("VQ_TEST_PRIVATE_KEYRING")) {
    VQSecretServiceKeyring keyring;
    // Counts finished steps, so each wait below ends with its own job: 1 after the write, 2 after
    // the read, 3 after the delete.
    int done = 0;
    bool wrote = false, deleted = false;
    keyring.writeSecret(key, "s3cret", [&](bool ok, const QString &) { wrote = ok, ++done; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 1; }, 10000));
    ASSERT_TRUE(wrote);
    // Reads through the library and not through the class under test, so a write that only claims
    // success is caught. The job deletes itself after finishing, so its text is taken inside the
    // handler.
    auto *read = new QKeychain::ReadPasswordJob(QStringLiteral("velmora"));
    read->setKey(key);
    QString stored;
    QObject::connect(read, &QKeychain::Job::finished, [&] { stored = read->textData(), ++done; });
    read->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 2; }, 10000));
    EXPECT_EQ(stored, "s3cret");
    keyring.deleteSecret(key, [&](bool ok, const QString &) { deleted = ok, ++done; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 3; }, 10000));
    EXPECT_TRUE(deleted);
    return;
  }
  if (QStandardPaths::findExecutable("dbus-run-session").isEmpty() ||
      QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty())
    GTEST_SKIP() << "no dbus-run-session or gnome-keyring-daemon";
  QTemporaryDir home;
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VQ_TEST_PRIVATE_KEYRING", "1");
  // Home, data and runtime directories all point into the scratch directory, which keeps the
  // daemon away from the user's own keyring.
  env.insert("HOME", home.path());
  env.insert("XDG_DATA_HOME", home.filePath("data"));
  env.insert("XDG_RUNTIME_DIR", home.path());
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  // The program path after the script becomes "$0", so the shell runs this same program with only
  // this test selected. exec replaces the shell, so the test's exit code comes through, and echo
  // feeds the daemon a bare newline as the unlock password.
  child.start("dbus-run-session",
              {"--", "sh", "-c", "echo | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec \"$0\" "
                                 "--gtest_filter=ServiceSignIn.KeyringWritesAndDeletesInAPrivateSecretService",
               QCoreApplication::applicationFilePath()});
  // One minute leaves room for the child's three waits of up to 10 seconds each.
  ASSERT_TRUE(child.waitForFinished(60000));
  const QByteArray output = child.readAll();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  // The exit code alone is not enough: a run that skips the test or selects none also ends with 0,
  // but does not report one passed test.
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
