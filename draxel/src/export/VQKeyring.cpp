/*
 * Stores and deletes secrets through QtKeychain jobs, which run asynchronously and report their
 * outcome to the caller's callback.
 */
#include "export/VQKeyring.h"

#include <qt6keychain/keychain.h>

namespace {
const QString kKeyringService = QStringLiteral("velmora");

void runJob(QKeychain::Job *job, VQKeyring::Done done) {
  // The job frees itself after finished is emitted, so nobody may keep its pointer. As the
  // connection's context object, it also takes the callback with it.
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  QObject::connect(job, &QKeychain::Job::finished, job, [done = std::move(done)](QKeychain::Job *finished) {
    const bool ok = finished->error() == QKeychain::NoError;
    if (done) done(ok, ok ? QString() : finished->errorString());
  });
  job->start();
}
} // namespace

void VQSecretServiceKeyring::writeSecret(const QString &key, const QString &secret, Done done) {
  auto *job = new QKeychain::WritePasswordJob(kKeyringService);
  job->setKey(key);
  job->setTextData(secret);
  runJob(job, std::move(done));
}

void VQSecretServiceKeyring::deleteSecret(const QString &key, Done done) {
  auto *job = new QKeychain::DeletePasswordJob(kKeyringService);
  job->setKey(key);
  runJob(job, std::move(done));
}
