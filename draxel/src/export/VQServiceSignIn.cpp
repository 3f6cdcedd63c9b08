#include "export/VQServiceSignIn.h"

#include "export/VQUploaderSupport.h"
#include "kit/VQPresenter.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QtNetworkAuth/QOAuth2AuthorizationCodeFlow>
#include <QtNetworkAuth/QOAuthHttpServerReplyHandler>
#include <QRandomGenerator>
#include <QUrl>
#include <QtDebug>

namespace {
constexpr int kBrowserTimeoutMs = 5 * 60 * 1000;

QByteArray randomVerifier() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
  QByteArray verifier(64, Qt::Uninitialized);
  for (char &c : verifier) c = kAlphabet[QRandomGenerator::system()->bounded(int(sizeof kAlphabet - 1))];
  return verifier;
}
} // namespace

VQServiceConfig VQServiceConfig::load(const QString &service) {
  VQServiceConfig c;
  c.name = service;
  c.clientId = serviceSetting(service, QStringLiteral("client.id"));
  c.clientSecret = serviceSetting(service, QStringLiteral("client.secret"));
  c.redirectPort = quint16(serviceSetting(service, QStringLiteral("redirect.port")).toUInt());
  if (service == QLatin1String("YouTube")) {
    c.keychain = QStringLiteral("velmora: YouTube, OAuth ");
    c.scope = serviceSetting(service, QStringLiteral("scope"), QStringLiteral("https://www.googleapis.com/auth/youtube.upload"));
    c.authUrl = serviceSetting(service, QStringLiteral("auth.url"), QStringLiteral("https://accounts.google.com/o/oauth2/auth"));
    c.tokenUrl = serviceSetting(service, QStringLiteral("token.url"), QStringLiteral("https://accounts.google.com/o/oauth2/token"));
  } else if (service == QLatin1String("Vimeo")) {
    c.keychain = QStringLiteral("velmora: Vimeo, OAuth2");
    c.scope = serviceSetting(service, QStringLiteral("scope"), QStringLiteral("upload edit"));
    c.authUrl = serviceSetting(service, QStringLiteral("auth.url"), QStringLiteral("https://api.vimeo.com/oauth/authorize"));
    c.tokenUrl = serviceSetting(service, QStringLiteral("token.url"), QStringLiteral("https://api.vimeo.com/oauth/access_token"));
  } else {
    // The browser flow is given no provider endpoints here: it ends in the error path.
    c.keychain = QStringLiteral("velmora: %1").arg(service);
    c.scope = serviceSetting(service, QStringLiteral("scope"), QStringLiteral("public_profile publish_actions"));
    c.authUrl = serviceSetting(service, QStringLiteral("auth.url"));
    c.tokenUrl = serviceSetting(service, QStringLiteral("token.url"));
  }
  return c;
}

QString VQServiceSignIn::challengeFor(const QByteArray &verifier) {
  return QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

VQServiceSignIn::VQServiceSignIn(VQServiceConfig config, QObject *parent) : QObject(parent), config_(std::move(config)) {
  timeout_.setSingleShot(true);
  timeout_.setInterval(kBrowserTimeoutMs);
  connect(&timeout_, &QTimer::timeout, this, [this] { finish(nullptr, QStringLiteral("no answer from the browser")); });
}

VQServiceSignIn::~VQServiceSignIn() { closeListener(); }

bool VQServiceSignIn::isListening() const { return listener_ && listener_->isListening(); }

bool VQServiceSignIn::start() {
  const QUrl authUrl(config_.authUrl), tokenUrl(config_.tokenUrl);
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
  redirectUri_ = QUrl(listener_->callback());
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
    auth->userName = flow_->extraTokens().value(QStringLiteral("user")).toMap().value(QStringLiteral("name")).toString();
    finish(auth, {});
  });
  timeout_.start();
  flow_->grant();
  return true;
}

void VQServiceSignIn::closeListener() {
  if (!listener_) return;
  listener_->close();
}

void VQServiceSignIn::finish(std::shared_ptr<VQServiceAuthorization> auth, const QString &error) {
  if (done_) return;
  done_ = true;
  timeout_.stop();
  closeListener();
  emit finished(std::move(auth), error);
}
