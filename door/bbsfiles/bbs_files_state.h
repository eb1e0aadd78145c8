// What the BBS-file floor alone keeps: the language in use, its open .RAL
// file and the door-frame's language settings, and whether a log that
// could not be written was named to the sysop. One instance, BbsFiles;
// ResetSession puts it back to its start value.
#pragma once

#include <cstdint>
#include <string>

#include "door/core/language_record.h"
#include "door/core/short_text.h"
#include "door/platform/dos_files.h"

namespace door {

struct BbsFilesState {
    // The LANGUAGE.RA record in use, its file's path as the door uses it,
    // and the number of texts its .RAL file holds.
    LanguageRecordImage LanguageRecord{};
    ShortText<60> LanguageFilePath{};
    uint16_t LanguageTextCount = 0;
    // The .RAL file, open from LoadLanguage to CloseLanguageFile, and its
    // bytes as far as its texts can reach, read once when it is loaded.
    DosFile LanguageFile;
    std::string LanguageFileBytes;
    uint64_t LanguageFileSize = 0;
    // Door-frame settings: the file tried when no language record works, and
    // whether the fallback messages are shown on the local screen.
    ShortText<80> DefaultLanguageFile = [] {
        ShortText<80> name{};
        name = "ENGLISH.RAL";
        return name;
    }();
    bool ShowLanguageWarnings = true;
    // A log that could not be written has been named to the sysop once.
    bool LogProblemShown = false;
};

extern BbsFilesState BbsFiles;

}  // namespace door
