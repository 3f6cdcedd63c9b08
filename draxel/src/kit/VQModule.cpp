#include "kit/VQModule.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

#include <dlfcn.h>

namespace {
// The program's library folder, found from the running program's own file:
// the same relative path leads there from the built programs and from the
// installed one, wherever the installation was moved.
QString moduleFolder() {
  const QFileInfo program(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
  return QDir(program.path()).absoluteFilePath(QStringLiteral(VQ_MODULE_FOLDER_FROM_PROGRAMS));
}

QString lastLoaderError(const QString &fallback) {
  const char *reason = dlerror();
  return reason ? QString::fromLocal8Bit(reason) : fallback;
}
} // namespace

const void *VQModule::table(const char *entry) const {
  const QString path = QDir(moduleFolder()).filePath(QString::fromLatin1(file));
  // Never closed: objects the module made live anywhere, on any thread.
  void *module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | (global ? RTLD_GLOBAL : RTLD_LOCAL));
  auto address = module ? reinterpret_cast<const void *(*)()>(dlsym(module, entry)) : nullptr;
  if (!address) {
    qWarning().noquote() << usage << "cannot be used:" << lastLoaderError(module ? QString::fromLatin1(entry) : path);
    return nullptr;
  }
  return address();
}
