// Running an external program with the drop file kept current.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace door {

// Expands the template's codes (*B *C *F *L *G *M *N *P *R *T), runs the
// program it names with the rest as arguments, and takes back what the other
// program changed in EXITINFO.BBS.
void RunExternal(std::string_view commandTemplate);

// The command a template stands for, with every code replaced.
std::string ExpandCommandTemplate(std::string_view commandTemplate);

// The program and its arguments a template stands for: split at blanks
// first, then each word's codes replaced (a word left empty is dropped).
std::vector<std::string> ExpandCommandWords(std::string_view commandTemplate);

}  // namespace door
