// The watchdog of a quit by signal starts in the signal handler itself, so
// a main thread that never reads the signal still ends; a project being
// written when it fires is let finish; once every project is safe, the
// watchdog ends the process with status 0, never by SIGALRM.

#include "kit/VQPackageStore.h"
#include "shell/VQSignalQuit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <unistd.h>

namespace {
// Sleeps through signals that interrupt the sleep.
void watchdogSleep(double seconds) {
  timespec left{time_t(seconds), long((seconds - time_t(seconds)) * 1e9)};
  while (::nanosleep(&left, &left) != 0) {
  }
}
} // namespace

TEST(QuitWatchdog, EndsAQuitWhoseSignalIsNeverRead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        VQSignalQuit quit;
        VQSignalQuit::setBounds(1, 1, 3);
        ::raise(SIGTERM);
        // The main thread is busy and never turns the event loop.
        watchdogSleep(30);
        std::_Exit(3);
      },
      ::testing::KilledBySignal(SIGALRM), "did not finish in time");
}

TEST(QuitWatchdog, LetsASaveInProgressFinishAndThenEndsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        VQSignalQuit quit;
        VQSignalQuit::setBounds(1, 1, 10);
        ::raise(SIGTERM);
        {
          // A save that outlasts the bound twice over.
          const VQPackageStore::WriteInProgress writing;
          watchdogSleep(2.5);
        }
        VQSignalQuit::noteProjectsSafe();
        // The tidying after the save hangs: the watchdog ends it cleanly.
        watchdogSleep(30);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "still being written.*every project was kept");
}

TEST(QuitWatchdog, ASaveThatNeverEndsIsGivenUpAfterItsGraces) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        VQSignalQuit quit;
        VQSignalQuit::setBounds(1, 1, 2);
        const VQPackageStore::WriteInProgress writing;
        ::raise(SIGTERM);
        watchdogSleep(30);
        std::_Exit(3);
      },
      ::testing::KilledBySignal(SIGALRM), "did not finish in time");
}
