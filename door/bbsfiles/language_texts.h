// The caller's language texts from LANGUAGE.RA and its .RAL file, with the
// built-in defaults.
#pragma once

#include <cstdint>
#include <string>

namespace door {

void LoadLanguage();
// Reads record `language` of LANGUAGE.RA and opens its .RAL file as the
// language file; false when either cannot be had.
bool OpenLanguageRecord(uint8_t language);
std::string GetLanguageText(int number);
void CloseLanguageFile();

}  // namespace door
