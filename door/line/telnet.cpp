// The telnet parser and the door's side of option negotiation. The door
// wants its own echo, suppress-go-ahead both ways and binary both ways, so
// that a telnet client behaves like a terminal on a modem line; every other
// option is refused. Answers follow RFC 1143: a request for a state already
// in force is never acknowledged, so two sides cannot loop.
#include "door/line/telnet.h"

namespace door {

namespace {

using namespace telnet;

enum : uint8_t { ModeData = 0, ModeIac, ModeVerb, ModeSub, ModeSubIac };

constexpr uint8_t Cr = 13, Lf = 10, Nul = 0;

bool UsSupported(uint8_t option) {
    return option == OptBinary || option == OptEcho || option == OptSga;
}
bool HimSupported(uint8_t option) {
    return option == OptBinary || option == OptSga;
}

void Reply(std::string& replies, uint8_t verb, uint8_t option) {
    replies += char(Iac);
    replies += char(verb);
    replies += char(option);
}

// A request to enable (WILL from him, DO for us) or to disable an option.
void Request(uint8_t& side, bool enable, uint8_t yesVerb, uint8_t noVerb, std::string& replies,
             uint8_t option) {
    if (enable) {
        if (side == No) Reply(replies, yesVerb, option);  // agree
        side = Yes;                                       // WantYes: our own ask was agreed
    } else {
        if (side == Yes) Reply(replies, noVerb, option);  // must agree to switch off
        side = No;                                        // WantYes: our ask was refused
    }
}

void Negotiate(TelnetState& st, uint8_t verb, uint8_t option, std::string& replies) {
    switch (verb) {
        case Will:
        case Wont:
            if (HimSupported(option))
                Request(st.Him[option], verb == Will, Do, Dont, replies, option);
            else if (verb == Will)
                Reply(replies, Dont, option);
            break;
        case Do:
        case Dont:
            if (UsSupported(option))
                Request(st.Us[option], verb == Do, Will, Wont, replies, option);
            else if (verb == Do)
                Reply(replies, Wont, option);
            break;
    }
}

}  // namespace

std::string TelnetOffer(TelnetState& st) {
    std::string offer;
    auto ask = [&](uint8_t& side, uint8_t verb, uint8_t option) {
        if (side != No) return;
        side = WantYes;
        Reply(offer, verb, option);
    };
    ask(st.Us[OptEcho], Will, OptEcho);
    ask(st.Us[OptSga], Will, OptSga);
    ask(st.Him[OptSga], Do, OptSga);
    ask(st.Us[OptBinary], Will, OptBinary);
    ask(st.Him[OptBinary], Do, OptBinary);
    return offer;
}

void TelnetReceive(TelnetState& st, const uint8_t* bytes, size_t count, std::string& data,
                   std::string& replies) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        switch (st.Mode) {
            case ModeData:
                if (b == Iac) {
                    st.Mode = ModeIac;
                } else if (st.AfterCr && (b == Lf || b == Nul)) {
                    st.AfterCr = false;  // Enter as CR LF or CR NUL is one CR
                } else {
                    st.AfterCr = b == Cr;
                    data += char(b);
                }
                break;
            case ModeSubIac:
                if (b == Se) {
                    st.Mode = ModeData;
                    break;
                }
                if (b == Iac) {
                    st.Mode = ModeSub;  // a doubled IAC inside it
                    break;
                }
                // A command inside a subnegotiation ends it; the byte is that command.
                [[fallthrough]];
            case ModeIac:
                if (b == Iac) {
                    st.AfterCr = false;
                    data += char(Iac);
                    st.Mode = ModeData;
                } else if (b >= Will) {
                    st.Verb = b;
                    st.Mode = ModeVerb;
                } else if (b == Sb) {
                    st.Mode = ModeSub;
                } else {
                    st.Mode = ModeData;  // NOP, GA, AYT, BRK and the like: dropped
                }
                break;
            case ModeVerb:
                Negotiate(st, st.Verb, b, replies);
                st.Mode = ModeData;
                break;
            case ModeSub:
                // Dropped to its end, however long: nothing of it is a key.
                if (b == Iac) st.Mode = ModeSubIac;
                break;
            default:
                st.Mode = ModeData;
                break;
        }
    }
}

}  // namespace door
