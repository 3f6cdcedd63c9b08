#pragma once
// The sign-in in the user's browser: an authorization-code flow with S256
// PKCE whose redirect comes back to a listener on 127.0.0.1. Part of the
// network module.

#include "export/VQServiceSignIn.h"

class QOAuth2AuthorizationCodeFlow;
class QOAuthHttpServerReplyHandler;

class VQBrowserSignIn : public VQServiceSignIn {
  Q_OBJECT
public:
  explicit VQBrowserSignIn(VQServiceConfig config, QObject *parent = nullptr);
  ~VQBrowserSignIn() override;

  bool start() override;
  bool isListening() const override;

private:
  void finish(std::shared_ptr<VQServiceAuthorization> auth, const QString &error);
  void closeListener();

  QOAuth2AuthorizationCodeFlow *flow_ = nullptr;
  QOAuthHttpServerReplyHandler *listener_ = nullptr;
  QByteArray verifier_;
  bool done_ = false;
};
