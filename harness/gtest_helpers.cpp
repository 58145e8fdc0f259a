// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "gtest_helpers.h"

#include <cstdlib>

namespace harness {

bool everyTestMustRun()
{
    for (const char* name : {"CI", "PLENDIX_REQUIRE_ALL"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

}  // namespace harness
