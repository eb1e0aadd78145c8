// Magicka's last10v2.dat (62-byte records) and the older last10.dat (58),
// the first byte choosing which, read as the bulletin's host record: at
// most eight callers, every time a real one or none.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/bbsfiles/host_callers.h"
#include "fuzz/host_callers_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t recordSize = data[0] & 1 ? 58 : 62;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    door::fuzz::CheckHostCallers(door::MagickaCallersFromBytes(bytes, recordSize),
                                 "magicka_last10");
    return 0;
}
