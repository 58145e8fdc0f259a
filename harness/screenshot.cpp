// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "screenshot.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include <X11/Xutil.h>

#include "ppm.h"

namespace harness {

// The picture starts out empty and is returned that way when the attributes or the image cannot be
// had, so callers can tell failure by an empty `pixels`.
Picture screenshot(Display* dpy, Window w)
{
    Picture p;
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a))
        return p;
    XImage* image = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image)
        return p;
    p.width = a.width;
    p.height = a.height;
    p.pixels.resize(static_cast<size_t>(a.width) * static_cast<size_t>(a.height));
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            // The masks come from the image but the shifts are fixed, which fits a visual with red
            // in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xFF8040 gives 255, 128, 64.
            const unsigned long v = XGetPixel(image, x, y);
            p.pixels[static_cast<size_t>(y) * static_cast<size_t>(a.width) +
                     static_cast<size_t>(x)] = {static_cast<int>((v & image->red_mask) >> 16),
                                                static_cast<int>((v & image->green_mask) >> 8),
                                                static_cast<int>(v & image->blue_mask)};
        }
    // Frees the pixel data along with the XImage structure.
    XDestroyImage(image);
    return p;
}

void savePicture(const Picture& p, const std::string& name)
{
    std::vector<std::uint8_t> rgb;
    rgb.reserve(p.pixels.size() * 3);
    for (const Pixel& px : p.pixels)
        for (const int c : px)
            rgb.push_back(static_cast<std::uint8_t>(c));
    std::string path = name + ".ppm";
    // Applied to the whole path, so "a/b" is saved as "a_b.ppm" in the current folder.
    std::replace(path.begin(), path.end(), '/', '_');  // parameterised tests' names
    if (!writePpm(path, p.width, p.height, rgb.data(), false))
        std::fprintf(stderr, "the picture could not be saved to %s\n", path.c_str());
}

bool pictureBecomes(Display* dpy, Window w, const PictureTest& test,
                    std::chrono::milliseconds limit)
{
    // Each poll takes a fresh picture, and `test` may be handed an empty one if the capture
    // failed.
    return waitFor([&] { return test(screenshot(dpy, w)); }, limit);
}

bool keepsDrawing(Display* dpy, Window w, std::chrono::milliseconds limit)
{
    // Five changes in a row: more than an expose or a resize would draw.
    Picture last = screenshot(dpy, w);
    for (int change = 0; change < 5; ++change) {
        // `limit` applies to each change separately, so the whole call may take up to about five
        // times as long.
        if (!waitFor(
                [&] {
                    Picture now = screenshot(dpy, w);
                    if (now.pixels == last.pixels)
                        return false;
                    // The new picture becomes the baseline, so the next change must differ from
                    // this one.
                    last = std::move(now);
                    return true;
                },
                limit))
            return false;
    }
    return true;
}

}  // namespace harness
