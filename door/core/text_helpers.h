// Small operations on short texts (bytes of code page 437, at most 255
// characters) that the whole door uses: numbers, padding, trimming, upper
// case, hexadecimal digits, date and time texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace door {

std::string IntToText(int32_t n);
std::string CharString(char c, int count);
std::string PadLeftWith(std::string_view s, int width, char c);
std::string PadLeft(std::string_view s, int width);
std::string PadRightWith(std::string_view s, int width, char c);
std::string PadRight(std::string_view s, int width);
std::string DateText();
std::string TimeText(bool seconds, bool hundredths);
char LastChar(std::string_view s);
bool IsBlank(char c);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string Trim(std::string_view s);
std::string DirPath(std::string_view s);
char UpCaseChar(char c);
std::string UpCaseText(std::string_view s);
// The first word of a name: all of it when it holds no blank.
std::string FirstName(const std::string& name);
int32_t TextToInt(std::string_view s);
std::string HexByte(uint8_t b);
uint8_t HexValue(std::string_view s);

}  // namespace door
