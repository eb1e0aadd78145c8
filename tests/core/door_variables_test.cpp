// The list of the door's environment variables against the code's own reads:
// every GetEnv("NAME") in the kit's sources names a variable of the list, and
// every variable of the list is read somewhere.
#include "door/core/door_variables.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace door {
namespace {

TEST(DoorVariables, TheListIsWhatTheCodeReads) {
    std::filesystem::path source = std::filesystem::path(KIVA_TEST_SOURCE_DIR).parent_path();
    // Each GetEnv(" and the name up to its closing quote, when a ) follows.
    // (A plain search: GCC 12's <regex> does not build warning-free under the
    // sanitizers.)
    const std::string read = "GetEnv(\"";
    auto isNameChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    };
    std::set<std::string> readByCode;
    for (const char* folder : {"door", "bulletin"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(source / folder)) {
            if (entry.path().extension() != ".cpp") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            std::string content = text.str();
            for (size_t at = content.find(read); at != std::string::npos;
                 at = content.find(read, at + 1)) {
                size_t begin = at + read.size(), end = begin;
                while (end < content.size() && isNameChar(content[end])) ++end;
                if (end > begin && content.compare(end, 2, "\")") == 0)
                    readByCode.insert(content.substr(begin, end - begin));
            }
        }
    }
    std::set<std::string> listed(std::begin(DoorVariables), std::end(DoorVariables));
    ASSERT_FALSE(readByCode.empty());
    for (const std::string& name : readByCode)
        EXPECT_TRUE(listed.count(name)) << name << " is read but not listed";
    for (const std::string& name : listed)
        EXPECT_TRUE(readByCode.count(name)) << name << " is listed but never read";
}

}  // namespace
}  // namespace door
