// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "looks.h"

#include <X11/keysym.h>

#include "picture_reading.h"
#include "screenshot.h"

namespace harness {

std::string checkLooks(Display* dpy, Window w, const std::function<void(unsigned long)>& press,
                       std::chrono::milliseconds limit)
{
    const struct {
        unsigned long key;  // 0: none, the look at start
        PictureTest shows;
        const char* says;
    } script[] = {
        {0, showsSmooth, "smooth shading never showed"},
        {XK_s, showsFlat, "s: flat shading never showed"},
        {XK_s, showsSmooth, "s again: smooth shading never came back"},
        {XK_w, middleShows(background), "w: the top's inside never showed the background"},
        {XK_w, middleShows(litTop), "w again: the top was never filled again"},
    };
    // Each step starts from the look the one before it made: the first
    // that fails ends the script.
    for (const auto& step : script) {
        if (step.key)
            press(step.key);
        if (!pictureBecomes(dpy, w, step.shows, limit))
            return step.says;
    }
    return "";
}

}  // namespace harness
