// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "ppm.h"

#include <cstddef>
#include <cstdio>

// Writes a text header, then one row per fwrite, stopping at the first short write and leaving the
// partial file behind.
bool writePpm(const std::string& path, int width, int height, const std::uint8_t* rgb,
              bool bottomUp)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    bool written = std::fprintf(out, "P6\n%d %d\n255\n", width, height) > 0;
    for (int i = 0; i < height && written; ++i) {
        // With height 3 and bottomUp, i = 0, 1, 2 takes rows 2, 1, 0.
        const int row = bottomUp ? height - 1 - i : i;
        written = std::fwrite(rgb + static_cast<std::size_t>(row) * rowBytes, 1, rowBytes, out) ==
                  rowBytes;
    }
    // Closing comes first so that it happens even after a failed write; its flush can fail too.
    return std::fclose(out) == 0 && written;
}
