// The caller's character set and wrap, chosen once at start-up. The choice
// asks the caller's terminal over the port, so it stands above fossil.cpp;
// the converters it chooses between are caller_charset.h's, below the port.
#pragma once

namespace door {

// At start-up, once the line is open and before the first screen: takes
// KivaCharset (cp437, utf8 or auto) and KivaWrap (late or pc) and, for
// auto, asks an ANSI caller's terminal whether it draws UTF-8 and, unless
// KivaWrap says it, whether it wraps late. An AVATAR caller keeps code page
// 437 and a PC screen's wrap.
void ChooseCallerCharset();

}  // namespace door
