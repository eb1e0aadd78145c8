// Test entry: the console runs headless for every test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "door/line/local_console.h"

int main(int argc, char** argv) {
    setenv("KivaLocal", "none", 1);
    door::ConStartView();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
