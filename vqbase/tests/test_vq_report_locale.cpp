// Diagnostics print numbers in the C locale even when the program runs in another.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "vqbase/vq_host.h"

TEST(Reporters, NumbersUseThePointWhateverTheLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  testing::internal::CaptureStderr();
  vq_warning("%.2f\n", 1.5);
  std::string out = testing::internal::GetCapturedStderr();
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(out, "warning: 1.50\n");
}
