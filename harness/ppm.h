// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// Writing a picture file: binary PPM (P6), 8 bits per channel, shared by the
// tests' failure pictures and the README's exact frames.
#pragma once

#include <cstdint>
#include <string>

// Write `width` x `height` RGB bytes to `path`. Rows run top to bottom, or
// bottom to top as GL reads them when `bottomUp`. Whether all of it was
// written (a full disk, say, makes it false).
bool writePpm(const std::string& path, int width, int height, const std::uint8_t* rgb,
              bool bottomUp);
