// Names for the cases of parameterised tests in gtest's and ctest's lists: a
// name says which case it is and stays the same from build to build, unlike
// the printed bytes of a case that has no printer of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace door::test {

// Letters and digits as they are, every other run of characters one
// underscore, none at either end ("fd:987" is "fd_987"); "none" for a text
// with neither.
std::string CaseName(std::string_view text);

// For INSTANTIATE_TEST_SUITE_P: the name a case carries (its Name or name).
struct ByCaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        if constexpr (requires { info.param.Name; })
            return CaseName(info.param.Name);
        else
            return CaseName(info.param.name);
    }
};

// For a case whose printer (a PrintTo beside it) says which case it is; its
// place in the table follows, as cases may differ only in punctuation.
struct ByPrintedCase {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return CaseName(testing::PrintToString(info.param)) + "_" + std::to_string(info.index);
    }
};

}  // namespace door::test
