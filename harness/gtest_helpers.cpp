// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "gtest_helpers.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>

namespace harness {

// Reads the environment to tell whether a test may skip, an empty value counting as unset, and
// ties a temporary folder to an object's lifetime.
bool everyTestMustRun()
{
    for (const char* name : {"CI", "PLENDIX_REQUIRE_ALL"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

OwnFolder::OwnFolder(const std::string& name) : path("/tmp/plendix-" + name + "-XXXXXX")
{
    // mkdtemp writes the chosen name over the X's in place.
    if (!mkdtemp(path.data()))
        path.clear();
}

OwnFolder::~OwnFolder()
{
    if (path.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace harness
