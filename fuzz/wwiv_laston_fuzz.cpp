// WWIV's laston.txt: text lines of either layout, colour codes anywhere, read
// as the bulletin's host record: at most eight callers, every time a real one
// or none.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/bbsfiles/host_callers.h"
#include "fuzz/host_callers_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    door::fuzz::CheckHostCallers(door::WwivCallersFromText(bytes), "wwiv_laston");
    return 0;
}
