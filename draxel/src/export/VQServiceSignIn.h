#pragma once
// Signs in to an upload service in the user's browser: an authorization-code
// flow with S256 PKCE whose redirect comes back to a listener on 127.0.0.1.
// Client ids, secrets and endpoints are settings ("upload.<Service>.<key>",
// environment VELMORA_<SERVICE>_<KEY> first), never built in.

#include "export/VQExportUploader.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>

struct VQServiceConfig {
  QString name, keychain, clientId, clientSecret, scope, authUrl, tokenUrl;
  quint16 redirectPort = 0; // 0: any free port (Vimeo registers a fixed one)

  // The configuration of "YouTube", "Vimeo" or "Facebook" from the settings.
  static VQServiceConfig load(const QString &service);
};

// A signed-in service: the tokens the uploaders sign their requests with.
class VQServiceAuthorization : public VQExportAuthorization {
public:
  QString service, accessToken, refreshToken, userName;
  bool canAuthorize() const override { return !accessToken.isEmpty(); }
};

// A sign-in under way. The browser flow lives in the network module and is
// made through create(); the export window only starts it and hears how it ended.
class VQServiceSignIn : public QObject {
  Q_OBJECT
public:
  // Null when the network module cannot be loaded.
  static VQServiceSignIn *create(VQServiceConfig config, QObject *parent = nullptr);

  // Starts the listener and opens the browser; false (with error()) when
  // the configuration or the listener does not allow a sign-in.
  virtual bool start() = 0;
  QString error() const { return error_; }
  // The loopback redirect, once started; it stays the same after the
  // listener has closed, since the token request must name it again.
  QUrl redirectUri() const { return redirectUri_; }
  virtual bool isListening() const = 0;
  const VQServiceConfig &config() const { return config_; }
  // Gives up waiting for the browser after this long (default 5 minutes).
  void setTimeout(int ms) { timeout_.setInterval(ms); }

  // The S256 challenge of a verifier, base64url without padding.
  static QString challengeFor(const QByteArray &verifier);

signals:
  // Exactly once per start(): an authorization, or null with a message.
  void finished(std::shared_ptr<VQServiceAuthorization> auth, const QString &error);

protected:
  VQServiceSignIn(VQServiceConfig config, QObject *parent);

  VQServiceConfig config_;
  QUrl redirectUri_;
  QString error_;
  QTimer timeout_;
};
