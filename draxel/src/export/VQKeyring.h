#pragma once
// Where remembered sign-ins are kept. The real one is the desktop's Secret
// Service; tests hand the sign-in a double so they never touch it.

#include <QString>

#include <functional>

class VQKeyring {
public:
  using Done = std::function<void(bool ok, const QString &error)>;
  virtual ~VQKeyring() = default;
  virtual void writeSecret(const QString &key, const QString &secret, Done done) = 0;
  virtual void deleteSecret(const QString &key, Done done) = 0;
};

// The Secret Service through QtKeychain, service "velmora". Never falls back
// to a plain file: without a Secret Service the job fails and nothing is kept.
class VQSecretServiceKeyring : public VQKeyring {
public:
  void writeSecret(const QString &key, const QString &secret, Done done) override;
  void deleteSecret(const QString &key, Done done) override;
};
