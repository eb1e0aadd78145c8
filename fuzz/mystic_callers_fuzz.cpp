// Mystic's callers.dat: 896-byte records, read as the bulletin's host record:
// at most eight callers, every time a real one or none.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/bbsfiles/host_callers.h"
#include "fuzz/host_callers_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    door::fuzz::CheckHostCallers(door::MysticCallersFromBytes(bytes), "mystic_callers");
    return 0;
}
