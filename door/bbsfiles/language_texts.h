// The caller's language texts from LANGUAGE.RA and its .RAL file, with the
// built-in defaults.
#pragma once

#include <string>

namespace door {

void LoadLanguage();
std::string GetLanguageText(int number);
void CloseLanguageFile();

}  // namespace door
