// One copy per session: a second start hands its arguments over (paths made
// absolute) even when the first copy is too busy to answer at once; starts
// that race settle on one listener; a stale socket is replaced and a live one
// never; the socket is its owner's alone and goes with its listener; a
// hand-off declaring a huge message is refused; a copy that died holds
// nothing.

#include "kit_test_support.h"
#include "shell/VQSingleInstance.h"

#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <latch>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Each case its own runtime folder, so parallel runs never meet.
class SingleInstanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  }
  void TearDown() override { qputenv("XDG_RUNTIME_DIR", previous); }
  QTemporaryDir runtime;
  QByteArray previous;
  const QString name = QStringLiteral("velmora-test-%1.socket").arg(::getpid());
};

TEST_F(SingleInstanceTest, ABusyFirstCopyKeepsItsSocketAndGetsTheAbsolutePath) {
  VQSingleInstance first(name);
  ASSERT_EQ(first.claim({}), VQSingleInstance::Start::Listening);
  QList<QStringList> received;
  QObject::connect(&first, &VQSingleInstance::argumentsReceived, [&](const QStringList &a) { received << a; });

  VQSingleInstance::Start second = VQSingleInstance::Start::Alone;
  std::thread start([&] { second = VQSingleInstance(name).claim({QStringLiteral("sub/B.vqproj"), QStringLiteral("-x")}); });
  QThread::msleep(3000); // the first copy's main thread is busy (an update check, say)
  start.join();
  EXPECT_EQ(second, VQSingleInstance::Start::HandedOff);
  EXPECT_TRUE(first.isListening());
  ASSERT_TRUE(spinUntil([&] { return received.size() == 1; }));
  EXPECT_EQ(received.first(), (QStringList{QDir::current().absoluteFilePath(QStringLiteral("sub/B.vqproj")), "-x"}));

  // The socket is still the first copy's: a later start reaches it too.
  std::thread later([&] { second = VQSingleInstance(name).claim({}); });
  ASSERT_TRUE(spinUntil([&] { return received.size() == 2; }));
  later.join();
  EXPECT_EQ(second, VQSingleInstance::Start::HandedOff);
}

TEST_F(SingleInstanceTest, StartsThatRaceSettleOnOneListener) {
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    const QString raced = QStringLiteral("race-%1-%2.socket").arg(::getpid()).arg(round);
    std::latch ready(2);
    VQSingleInstance::Start results[2];
    QList<QStringList> received[2];
    auto start = [&](int k) {
      // The loop first: it gives this thread the event dispatcher a server needs.
      QEventLoop loop;
      VQSingleInstance instance(raced);
      ready.arrive_and_wait();
      results[k] = instance.claim({QStringLiteral("/p%1").arg(k)});
      if (results[k] != VQSingleInstance::Start::Listening)
        return;
      QObject::connect(&instance, &VQSingleInstance::argumentsReceived, &loop, [&](const QStringList &a) {
        received[k] << a;
        loop.quit();
      });
      QTimer::singleShot(5000, &loop, &QEventLoop::quit);
      loop.exec();
    };
    std::thread a(start, 0), b(start, 1);
    a.join();
    b.join();
    const int listener = results[0] == VQSingleInstance::Start::Listening ? 0 : 1;
    ASSERT_EQ(results[listener], VQSingleInstance::Start::Listening);
    EXPECT_EQ(results[1 - listener], VQSingleInstance::Start::HandedOff);
    EXPECT_EQ(received[listener], QList<QStringList>{{QStringLiteral("/p%1").arg(1 - listener)}});
    EXPECT_TRUE(received[1 - listener].isEmpty());
  }
}

// A copy that died while listening (killed, crashed) leaves its lock file
// and its socket; the next start takes both over at once.
TEST_F(SingleInstanceTest, ACopyThatDiedLeavesNothingHeld) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    VQSingleInstance dying(name);
    ::_exit(dying.listen() ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  VQSingleInstance next(name);
  ASSERT_TRUE(QFile::exists(next.serverPath() + ".lock"));
  EXPECT_EQ(next.claim({}, 2000), VQSingleInstance::Start::Listening);
  // Held in this process, the lock keeps a second listener of it out too.
  EXPECT_FALSE(VQSingleInstance(name).listen());
}

TEST_F(SingleInstanceTest, AStaleSocketIsReplaced) {
  VQSingleInstance first(name);
  // A socket file nobody listens on, as a killed copy leaves it.
  const QByteArray path = first.serverPath().toLocal8Bit();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(QFile::exists(first.serverPath()));
  EXPECT_EQ(first.claim({}, 2000), VQSingleInstance::Start::Listening);
  EXPECT_TRUE(first.isListening());
}

TEST_F(SingleInstanceTest, OnlyItsOwnerMayConnectAndTheSocketGoesWithTheListener) {
  auto first = std::make_unique<VQSingleInstance>(name);
  ASSERT_TRUE(first->listen());
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(first->serverPath()).constData(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Nothing is left beside it from making it.
  EXPECT_EQ(QDir(runtime.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
            (QStringList{name, name + ".lock"}));
  const QString path = first->serverPath();
  first.reset();
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_EQ(VQSingleInstance(name).handOff({}, 200), VQSingleInstance::HandOff::NoListener);
}

TEST_F(SingleInstanceTest, AHugeDeclaredLengthIsRefused) {
  VQSingleInstance first(name);
  ASSERT_TRUE(first.listen());
  int received = 0;
  QObject::connect(&first, &VQSingleInstance::argumentsReceived, [&] { ++received; });
  QLocalSocket client;
  client.connectToServer(first.serverPath());
  ASSERT_TRUE(client.waitForConnected(2000));
  const char header[] = {0x7f, 0x00, 0x00, 0x00};
  client.write(header, sizeof header);
  client.write(QByteArray(1024, '\0'));
  client.flush();
  EXPECT_TRUE(spinUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }));
  EXPECT_EQ(received, 0);
}

} // namespace
