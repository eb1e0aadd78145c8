// LANGUAGE.RA and the .RAL file it names: the caller's language is looked
// up, with the fallbacks to language 1 and the default file, and every text
// of the file (and a few past its count) is read.
#include "door/bbsfiles/bbs_files_state.h"
#include "door/bbsfiles/language_texts.h"
#include "door/core/session_record.h"
#include "fuzz/fuzz_support.h"

namespace {

// The .RAL path of record `language` (from 1) when it is a plain file name
// in the work directory, else "".
std::string PlainRalName(const std::string& records, uint8_t language) {
    size_t at = size_t(language == 0 ? 0 : language - 1) * 466 + 22;
    if (at >= records.size()) return {};
    size_t length = uint8_t(records[at]);
    if (length == 0 || length > 60 || at + 1 + length > records.size()) return {};
    std::string name = records.substr(at + 1, length);
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0' || c == ':') return {};
    if (name == "." || name == "..") return {};
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scope = door::fuzz::BeginInput();
    FuzzedDataProvider input(data, size);
    uint8_t language = input.ConsumeIntegral<uint8_t>();
    bool warnings = input.ConsumeBool();
    std::string records = door::fuzz::TakeFile(input, 4 * 466);
    std::string ral = input.ConsumeRemainingBytesAsString();
    door::fuzz::ConfineLanguageRa(records);
    door::fuzz::PutFile("LANGUAGE.RA", records);
    door::fuzz::PutFile("ENGLISH.RAL", ral);
    std::string name = PlainRalName(records, language);
    if (!name.empty()) door::fuzz::PutFile(name, ral);
    door::Session.ExitInfo.Language = language;
    door::BbsFiles.ShowLanguageWarnings = warnings;

    door::fuzz::RunAsProgram(
        [] {
            door::LoadLanguage();
            int last = door::BbsFiles.LanguageTextCount + 2;
            if (last > 2000) last = 2000;
            for (int n = 0; n <= last; ++n) door::GetLanguageText(n);
            door::GetLanguageText(69);
            door::GetLanguageText(71);
            door::CloseLanguageFile();
        },
        false);
    return 0;
}
