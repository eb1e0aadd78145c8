// Showing one of the BBS's display files to the caller, in the version for
// the caller's terminal, with an optional more prompt and stop keys.
#pragma once

#include <cstdint>
#include <string_view>

namespace door {

// How a display ended: shown to its end, no such file, stopped at the more
// prompt, or ended by a key (a stop key, or without stop keys any key that
// waited at the end), which comes with it.
enum class TextResult : uint8_t { Shown, NotFound, StoppedAtPrompt, StoppedByKey };
struct TextOutcome {
    TextResult Result = TextResult::Shown;
    char Key = 0;  // for StoppedByKey
    bool operator==(const TextOutcome&) const = default;
};

// Shows the file: a bare name is looked for as name.AVT, .ANS and .ASC in
// the language's text directory, the program's, the current one and the
// BBS's text directory; a name with "\", "/" or "." only as given.
TextOutcome ShowTextFile(std::string_view name, std::string_view stopKeys, bool paging);

}  // namespace door
