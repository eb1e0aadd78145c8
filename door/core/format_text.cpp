// Formatted text through Debian's libfmt, compiled into the kit in its
// header-only form: a door built on the kit needs no formatting library of
// its own, and a program that formats nothing links none of it.
#include "door/core/format_text.h"

#include <fmt/args.h>
#include <fmt/format.h>

namespace door {

std::string FormatText(std::string_view format, const std::vector<FormatValue>& values) {
    fmt::dynamic_format_arg_store<fmt::format_context> arguments;
    for (const FormatValue& value : values)
        std::visit([&](const auto& v) { arguments.push_back(v); }, value);
    return fmt::vformat(fmt::string_view(format.data(), format.size()), arguments);
}

}  // namespace door
