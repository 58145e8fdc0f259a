// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// What the tests add to GoogleTest: a test that cannot run, parameterised
// tests named after their parameters, and a folder of a test's own.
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

// A folder of a test's own, "/tmp/plendix-NAME-XXXXXX", which only this
// account can enter, removed with everything in it when it goes: declared
// before what writes there (a program the test starts), it goes after.
// `path` is empty when no folder could be made.
struct OwnFolder {
    std::string path;
    explicit OwnFolder(const std::string& name);
    ~OwnFolder();
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;
};

}  // namespace harness
