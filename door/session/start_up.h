// Door start-up: host detection and the sequence the main flow calls once.
#pragma once

#include <string_view>

namespace door {

void DetectHost();
bool FileExistsOnEnvPath(std::string_view name, std::string_view variable);
void StartDoor();

}  // namespace door
