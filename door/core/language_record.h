// One record of the BBS's LANGUAGE.RA, byte for byte: the language's name, its
// .RAL text file and the directory of its display text files. Kept in the
// session record as the language in use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "door/core/short_text.h"

namespace door {

#pragma pack(push, 1)
struct LanguageRecordImage {
    ShortText<20> Name;
    uint8_t Unused21[1];
    ShortText<60> FilePath;
    uint8_t Unused83[61];
    ShortText<60> TextPath;
    uint8_t Unused205[261];
};
#pragma pack(pop)

constexpr size_t LanguageRecordSize = 466;
static_assert(sizeof(LanguageRecordImage) == LanguageRecordSize);
static_assert(offsetof(LanguageRecordImage, Name) == 0);
static_assert(offsetof(LanguageRecordImage, FilePath) == 22);
static_assert(offsetof(LanguageRecordImage, TextPath) == 144);

}  // namespace door
