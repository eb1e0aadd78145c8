// The hosts' records of their callers through the public API
// (kiva/host_callers.h): the readers of door/bbsfiles/, their rows turned
// into the API's, and a UTF-8 host's text into code page 437.
#include "kiva/host_callers.h"

#include "door/bbsfiles/host_callers.h"
#include "door/core/session_record.h"
#include "door/line/cp437.h"
#include "door/platform/environment.h"

namespace kiva {

namespace {

// The public name of each host's record and the readers' own.
struct KindRow {
    HostRecord Record;
    door::HostRecordKind Kind;
};
constexpr KindRow Kinds[] = {
    {HostRecord::Synchronet, door::HostRecordKind::Synchronet},
    {HostRecord::Enigma, door::HostRecordKind::Enigma},
    {HostRecord::Wwiv, door::HostRecordKind::Wwiv},
    {HostRecord::Magicka, door::HostRecordKind::Magicka},
    {HostRecord::Talisman, door::HostRecordKind::Talisman},
    {HostRecord::Mystic, door::HostRecordKind::Mystic},
    {HostRecord::Maximus, door::HostRecordKind::Maximus},
};

// A value outside the enum reads as Maximus, the last row.
door::HostRecordKind KindOf(HostRecord record) {
    for (const KindRow& row : Kinds)
        if (row.Record == record) return row.Kind;
    return door::HostRecordKind::Maximus;
}

// UTF-8 as code page 437: a character it lacks is "?", a byte that starts no
// whole UTF-8 character is taken as it is.
std::string Cp437FromUtf8(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        auto b = static_cast<uint8_t>(text[i]);
        size_t length = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 1;
        char32_t cp = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        bool whole = length > 1 && i + length <= text.size();
        for (size_t k = 1; whole && k < length; ++k) {
            auto c = static_cast<uint8_t>(text[i + k]);
            whole = (c & 0xC0) == 0x80;
            cp = cp << 6 | (c & 0x3F);
        }
        if (!whole) {
            out += text[i++];
            continue;
        }
        std::optional<uint8_t> byte = door::UnicodeToCp437(cp);
        out += byte ? static_cast<char>(*byte) : '?';
        i += length;
    }
    return out;
}

HostCallers FromDoor(const door::HostCallers& read) {
    HostCallers out;
    out.File = read.File;
    out.Failure = read.Failure;
    out.Remark = read.Remark;
    auto text = [&](const std::string& s) { return read.Utf8 ? Cp437FromUtf8(s) : s; };
    for (const door::HostCaller& caller : read.Callers) {
        out.Callers.push_back({text(caller.Name), text(caller.Location), caller.LogOn,
                               caller.LogOff, text(caller.Speed), caller.FirstCall, caller.StillOn,
                               caller.Line});
    }
    return out;
}

}  // namespace

HostCallers ReadHostCallers(HostRecord record, std::string_view dir) {
    return FromDoor(door::ReadHostCallers(KindOf(record), dir));
}

bool HostRecordChosen() {
    return !door::Session.HostRecordKind.empty();
}

std::string HostRecordSetting() {
    return "KivaHistory=" + door::GetEnv("KivaHistory");
}

HostCallers ReadChosenHostCallers() {
    std::optional<door::HostRecordKind> kind =
        door::HostRecordKindNamed(door::Session.HostRecordKind);
    if (!kind) return {};
    if (door::Session.HostRecordDir.empty()) {
        HostCallers none;
        none.File = std::string(door::HostRecordFileName(*kind));
        none.Failure = door::Session.HostRecordProblem;
        return none;
    }
    return FromDoor(door::ReadHostCallers(*kind, door::Session.HostRecordDir));
}

}  // namespace kiva
