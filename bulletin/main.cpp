// Vorel Last Callers: the BBS starts it for one caller on one line.
#include "kiva/door.h"
#include "last_callers.h"

int main(int argc, char** argv) {
    return kiva::Run(argc, argv, lastcallers::RunLastCallers);
}
