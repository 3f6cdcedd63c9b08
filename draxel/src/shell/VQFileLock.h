#pragma once
// An exclusive lock on a file, held while this object holds it and released
// by the kernel when the process ends, however it ends, so a dead holder
// never leaves it taken. Taking it writes nothing and waits for no disk.
#include <QString>

class VQFileLock {
public:
  explicit VQFileLock(const QString &path);
  ~VQFileLock();
  VQFileLock(const VQFileLock &) = delete;
  VQFileLock &operator=(const VQFileLock &) = delete;

  // True when held (already, or taken now); false when another holds it or
  // the file cannot be made. Never waits.
  bool tryLock();
  void unlock();
  bool isLocked() const { return fd_ >= 0; }

private:
  QString path_;
  int fd_ = -1;
};
