// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// What the tests add to GoogleTest: a test that cannot run, and parameterised
// tests named after their parameters.
#pragma once

#include <string>

namespace harness {

// Whether every test must run: in CI (CI set) and under scripts/test.sh
// (PLENDIX_REQUIRE_ALL set). There a test that cannot run for want of a
// tool fails, naming it; a developer running ctest by hand may let it skip.
bool everyTestMustRun();
#define PLENDIX_CANNOT_RUN(why)        \
    if (harness::everyTestMustRun()) { \
        FAIL() << (why);               \
    } else                             \
        GTEST_SKIP() << (why)

// Names a parameterised test after its parameter's name.
struct NameOf {
    template <typename ParamInfo>
    std::string operator()(const ParamInfo& info) const
    {
        return info.param.name;
    }
};

}  // namespace harness
