/*
 * Collects a service's sign-in settings and holds the part of the browser sign-in that does not
 * touch the network. load() fills a VQServiceConfig, create() passes it through the table of the
 * network module, and the sign-in made there builds on the constructor here, which stores the
 * configuration and prepares the timeout. The listener and the browser are left to the derived
 * class.
 */
#include "export/VQServiceSignIn.h"

#include "export/VQUploadServices.h"
#include "export/VQUploaderSupport.h"

#include <QCryptographicHash>

namespace {
constexpr int kBrowserTimeoutMs = 5 * 60 * 1000;
} // namespace

VQServiceConfig VQServiceConfig::load(const QString &service) {
  VQServiceConfig c;
  c.name = service;
  // The client id and secret have no fallback, so they stay empty when neither the environment nor
  // the stored settings name them.
  c.clientId = serviceSetting(service, QStringLiteral("client.id"));
  c.clientSecret = serviceSetting(service, QStringLiteral("client.secret"));
  // A missing or non-numeric port reads as 0, which asks for any free port.
  c.redirectPort = quint16(serviceSetting(service, QStringLiteral("redirect.port")).toUInt());
  // The names are compared with case, so "youtube" would take the last branch.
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
  // The 32-byte digest becomes 44 base64 characters, 43 once the closing "=" is dropped.
  return QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

VQServiceSignIn::VQServiceSignIn(VQServiceConfig config, QObject *parent) : QObject(parent), config_(std::move(config)) {
  // Nothing here starts the timer, so setTimeout() can still change the interval before the wait
  // begins.
  timeout_.setSingleShot(true);
  timeout_.setInterval(kBrowserTimeoutMs);
}

VQServiceSignIn *VQServiceSignIn::create(VQServiceConfig config, QObject *parent) {
  const VQUploadServices *services = VQUploadServices::shared();
  // Callers must check for null: without the module there is no sign-in object to carry an
  // error().
  return services ? services->newSignIn(std::move(config), parent) : nullptr;
}
