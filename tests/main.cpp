// Test entry: the console runs headless for every test, and the door's
// hooks are filled as start-up fills them. Every program a test starts
// carries the build tree's name, so that the check after the tests
// (tools/no_door_left.sh) finds a door left running.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "door/line/local_console.h"
#include "door/session/start_up.h"

int main(int argc, char** argv) {
    setenv("KivaLocal", "none", 1);
    setenv("KIVA_TEST_TREE", KIVA_TEST_TREE, 1);
    door::ConStartView();
    door::InstallDoorHooks();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
