/*
 * Runs an OAuth authorization code sign-in through the user's browser, with a listener on the
 * local machine to catch the redirect. Starting checks the endpoints, opens the listener, sets up
 * the flow and sends the browser off; the flow then trades the returned code for tokens. Success,
 * refusal, error and timeout all end in one function that reports a single outcome. A start that
 * fails returns false with the error text set and emits no outcome.
 */
#include "export/VQBrowserSignIn.h"

#include "export/VQServiceUrl.h"
#include "kit/VQPresenter.h"

#include <QHostAddress>
#include <QtNetworkAuth/QOAuth2AuthorizationCodeFlow>
#include <QtNetworkAuth/QOAuthHttpServerReplyHandler>
#include <QRandomGenerator>
#include <QUrl>
#include <QtDebug>

namespace {
QByteArray randomVerifier() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
  QByteArray verifier(64, Qt::Uninitialized);
  // The size less one leaves out the terminating zero of the literal, and the bound is exclusive,
  // so each index lands on a real character.
  for (char &c : verifier) c = kAlphabet[QRandomGenerator::system()->bounded(int(sizeof kAlphabet - 1))];
  return verifier;
}
} // namespace

VQBrowserSignIn::VQBrowserSignIn(VQServiceConfig config, QObject *parent) : VQServiceSignIn(std::move(config), parent) {
  connect(&timeout_, &QTimer::timeout, this, [this] { finish(nullptr, QStringLiteral("no answer from the browser")); });
}

VQBrowserSignIn::~VQBrowserSignIn() { closeListener(); }

bool VQBrowserSignIn::isListening() const { return listener_ && listener_->isListening(); }

bool VQBrowserSignIn::start() {
  const QUrl authUrl(config_.authUrl), tokenUrl(config_.tokenUrl);
  // Checked before anything is opened, so a bad configuration leaves no listener or flow behind.
  if (!isSecureServiceUrl(authUrl) || !isSecureServiceUrl(tokenUrl)) {
    error_ = QStringLiteral("%1 has no secure sign-in endpoints configured").arg(config_.name);
    return false;
  }
  listener_ = new QOAuthHttpServerReplyHandler(QHostAddress(QHostAddress::LocalHost), config_.redirectPort, this);
  if (!listener_->isListening()) {
    error_ = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(config_.redirectPort);
    closeListener();
    return false;
  }
  // Taken while the listener is still open, because the token request needs the address after it
  // has closed.
  redirectUri_ = QUrl(listener_->callback());
  // One verifier serves the whole attempt: the authorization stage sends only its challenge, the
  // token stage the verifier itself, and the service matches the two.
  verifier_ = randomVerifier();
  flow_ = new QOAuth2AuthorizationCodeFlow(this);
  flow_->setAuthorizationUrl(authUrl);
  flow_->setAccessTokenUrl(tokenUrl);
  flow_->setClientIdentifier(config_.clientId);
  flow_->setClientIdentifierSharedKey(config_.clientSecret);
  flow_->setScope(config_.scope);
  flow_->setReplyHandler(listener_);
  flow_->setModifyParametersFunction([this](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant> *params) {
    if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
      params->insert(QStringLiteral("code_challenge"), challengeFor(verifier_));
      params->insert(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
      // The flow percent-encodes the code before the form encoding does it
      // again; undo the first so codes holding "/" reach the service intact.
      const QString code = params->value(QStringLiteral("code")).toString();
      params->replace(QStringLiteral("code"), QUrl::fromPercentEncoding(code.toUtf8()));
      params->insert(QStringLiteral("code_verifier"), QString::fromLatin1(verifier_));
      // The listener is closed by now and would name port 0; services
      // require the very address the browser was sent back to.
      params->replace(QStringLiteral("redirect_uri"), QUrl::toPercentEncoding(redirectUri_.toString(QUrl::FullyEncoded)));
    }
  });
  connect(flow_, &QAbstractOAuth::authorizeWithBrowser, this, [](const QUrl &url) { VQPresenter::shared().openUrl(url); });
  // One redirect is all the listener is for, so the port is released as soon as it arrives, before
  // the sign-in is complete.
  connect(listener_, &QOAuthHttpServerReplyHandler::callbackReceived, this, [this] { closeListener(); });
  connect(flow_, &QAbstractOAuth2::error, this, [this](const QString &error, const QString &description, const QUrl &) {
    finish(nullptr, description.isEmpty() ? error : description);
  });
  connect(flow_, &QAbstractOAuth::statusChanged, this, [this](QAbstractOAuth::Status status) {
    if (status == QAbstractOAuth::Status::NotAuthenticated) finish(nullptr, QStringLiteral("the service refused the sign-in"));
  });
  connect(flow_, &QAbstractOAuth::granted, this, [this] {
    auto auth = std::make_shared<VQServiceAuthorization>();
    auth->service = config_.name;
    auth->accessToken = flow_->token();
    auth->refreshToken = flow_->refreshToken();
    // The display name is read from a nested "user" object in the token answer; if the object or
    // its name is absent, the name is empty and the sign-in still succeeds.
    auth->userName = flow_->extraTokens().value(QStringLiteral("user")).toMap().value(QStringLiteral("name")).toString();
    finish(auth, {});
  });
  // The timer runs before the browser is asked for, so an abandoned sign-in page still leads to an
  // outcome.
  timeout_.start();
  flow_->grant();
  return true;
}

// May be called repeatedly, as the redirect, the outcome and the destructor each do. The pointer
// is kept, and the listener object belongs to its Qt parent.
void VQBrowserSignIn::closeListener() {
  if (!listener_) return;
  listener_->close();
}

void VQBrowserSignIn::finish(std::shared_ptr<VQServiceAuthorization> auth, const QString &error) {
  // Several signals can report the same failure, such as an error together with a status change,
  // or the timeout may come close to an answer. The first to get here wins and the rest are
  // dropped.
  if (done_) return;
  done_ = true;
  timeout_.stop();
  closeListener();
  emit finished(std::move(auth), error);
}
