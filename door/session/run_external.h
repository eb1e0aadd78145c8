// Running an external program with the drop file kept current.
#pragma once

#include <string_view>

namespace door {

void RunExternal(std::string_view commandTemplate);

}  // namespace door
