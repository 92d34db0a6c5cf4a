/*
 * Isolates the process environment, then runs the GoogleTest tests.
 */
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ondara::test::IsolateProcessEnvironment();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
