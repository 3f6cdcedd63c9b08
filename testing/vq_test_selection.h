#pragma once
// Every test source of a library folder links into one test binary; ctest runs
// it once per source with VQ_TEST_SOURCE naming the source ("test_vq_icc"), so
// each source's cases still run together in a process of their own.

namespace vq_testing {

// Narrows the run to the cases written in the source VQ_TEST_SOURCE names, on
// top of any --gtest_filter. Call after InitGoogleTest, before RUN_ALL_TESTS.
// False (with a message) when the variable names a source with no cases.
bool selectTestsOfSource();

} // namespace vq_testing
