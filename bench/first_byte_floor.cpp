// The floor the start-up of the door is measured against: a program started
// exactly as the door is (startup_bench --floor) that does the least a door
// can do, write one byte to the caller's line (descriptor 3), and end.
#include <unistd.h>

int main() {
    return write(3, "x", 1) == 1 ? 0 : 1;
}
