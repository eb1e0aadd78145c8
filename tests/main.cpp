// Test entry: the console runs headless for every test, and the door's
// hooks are filled as start-up fills them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "door/line/local_console.h"
#include "door/session/start_up.h"

int main(int argc, char** argv) {
    setenv("KivaLocal", "none", 1);
    door::ConStartView();
    door::InstallDoorHooks();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
