// Little-endian integers and length-prefixed texts as they lie in the BBS's
// binary files. Every image struct is built from these so that its bytes are
// exactly the file's, whatever the host's alignment.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace door {

// An integer stored as sizeof(T) little-endian bytes, with no alignment.
template <typename T>
struct Le {
    uint8_t Bytes[sizeof(T)];

    operator T() const {
        using U = std::make_unsigned_t<T>;
        U v = 0;
        for (size_t i = sizeof(T); i-- > 0;) v = static_cast<U>((v << 8) | Bytes[i]);
        return static_cast<T>(v);
    }
    Le& operator=(T value) {
        auto v = static_cast<std::make_unsigned_t<T>>(value);
        for (size_t i = 0; i < sizeof(T); ++i) Bytes[i] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
};

using LeU16 = Le<uint16_t>;
using LeI16 = Le<int16_t>;
using LeU32 = Le<uint32_t>;
using LeI32 = Le<int32_t>;

// A text of capacity N: one length byte, then N characters (code page 437).
// Storing a longer text keeps its first N characters; bytes past the length
// are left as they were, as the BBS's own writer does.
template <size_t N>
struct ShortText {
    static_assert(N >= 1 && N <= 255);
    uint8_t Length;
    char Chars[N];

    // The text; a length byte above N (a damaged file) reads as N characters.
    std::string Str() const { return std::string(Chars, std::min<size_t>(Length, N)); }
    operator std::string() const { return Str(); }
    bool Empty() const { return Length == 0; }
    ShortText& operator=(std::string_view text) {
        size_t n = text.size() > N ? N : text.size();
        if (n > 0) std::memcpy(Chars, text.data(), n);
        Length = static_cast<uint8_t>(n);
        return *this;
    }
};

}  // namespace door
