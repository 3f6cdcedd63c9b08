// main() of the engine test binaries.

#include "vq_test_selection.h"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!vq_testing::selectTestsOfSource()) return 1;
  return RUN_ALL_TESTS();
}
