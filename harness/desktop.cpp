// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "desktop.h"

#include <cstdint>
#include <filesystem>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "picture.h"
#include "process.h"

namespace harness {

namespace {

// The menu icon of this size, as 8-bit RGBA read by ImageMagick; empty if
// it cannot be read.
std::vector<std::uint8_t> menuIcon(int size)
{
    // Raw RGBA has no header, so size 16 gives exactly 16 * 16 * 4 = 1024 bytes; checkIcons counts
    // on this to recognise a failed read.
    const std::string command =
        "/usr/bin/convert " PLENDIX_ICON_DIR "/" + std::to_string(size) + ".png -depth 8 rgba:-";
    std::string output;
    if (!runCommand(command, output))
        return {};
    return {output.begin(), output.end()};
}

// The window's text property of this name, if it is UTF-8 text.
std::string utf8Property(Display* dpy, Window w, const char* name)
{
    std::string text;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so up to 4 MiB is read. A property of another type
    // yields no items, and the text stays empty.
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 1L << 20, False,
                           XInternAtom(dpy, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
        text.assign(reinterpret_cast<const char*>(data), count);
    // Outside the condition above, because Xlib may have allocated data even when its format is
    // not the wanted one.
    if (data)
        XFree(data);
    return text;
}

}  // namespace

// Any property type is accepted and only the item format is checked. A missing property, one of
// 8-bit or 16-bit items and a failed request all give an empty list, so callers check the size
// before they index.
std::vector<unsigned long> windowProperty(Display* dpy, Window w, const char* name)
{
    std::vector<unsigned long> values;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 1L << 20, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        // Xlib stores each 32-bit item in a C long, which takes 8 bytes on 64-bit Linux, so the
        // data must not be read as packed 32-bit integers. `count` is in items, not bytes.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data)
        XFree(data);
    return values;
}

std::string checkIdentity(Display* dpy, Window w, pid_t pid)
{
    XClassHint hint{};
    std::string name, windowClass;
    // On failure both names stay empty, and the comparison below reports them as such. The strings
    // are copied before Xlib's own are freed.
    if (XGetClassHint(dpy, w, &hint)) {
        name = hint.res_name ? hint.res_name : "";
        windowClass = hint.res_class ? hint.res_class : "";
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    if (name != "plendix" || windowClass != "Plendix")
        return "WM_CLASS is \"" + name + "\", \"" + windowClass +
               "\", not \"plendix\", \"Plendix\"";
    // A desktop entry's id is its file name less ".desktop".
    const std::string entry = std::filesystem::path(PLENDIX_DESKTOP_ENTRY).stem();
    const std::string desktopFile = utf8Property(dpy, w, "_KDE_NET_WM_DESKTOP_FILE");
    if (desktopFile != entry)
        return "_KDE_NET_WM_DESKTOP_FILE is \"" + desktopFile + "\", not the menu entry's id \"" +
               entry + "\"";
    const std::vector<unsigned long> ownPid = windowProperty(dpy, w, "_NET_WM_PID");
    // The size is tested first, so the index is valid; more than one item is refused too.
    if (ownPid.size() != 1 || ownPid[0] != static_cast<unsigned long>(pid))
        return "_NET_WM_PID is not the viewer's process id " + std::to_string(pid);
    return checkIcons(dpy, w, {16, 32, 48});
}

std::string checkIcons(Display* dpy, Window w, std::initializer_list<int> sizes)
{
    // _NET_WM_ICON: width, height, then that many ARGB pixels, icon after icon.
    const std::vector<unsigned long> icons = windowProperty(dpy, w, "_NET_WM_ICON");
    for (const int size : sizes) {
        const std::vector<std::uint8_t> expected = menuIcon(size);
        const size_t pixels = static_cast<size_t>(size) * static_cast<size_t>(size);
        // This catches a failed read, which is empty, as well as a picture of other dimensions,
        // and it keeps the indexing of `expected` below in range.
        if (expected.size() != pixels * 4)
            return "data/icons/" + std::to_string(size) + ".png could not be read";
        size_t at = 0;
        // Each step skips the two header items and the pixels: a 16 pixel icon at 0 puts the next
        // at 2 + 256 = 258, and a 32 pixel one there puts the next at 258 + 2 + 1024 = 1284. The
        // size test comes first so that both header items exist when read.
        while (at + 2 <= icons.size() &&
               !(icons[at] == static_cast<unsigned long>(size) && icons[at + 1] == icons[at]))
            at += 2 + icons[at] * icons[at + 1];
        // True both when the walk ran off the end without a match and when the matching icon has
        // fewer pixels than its header says.
        if (at + 2 + pixels > icons.size())
            return "_NET_WM_ICON has no " + std::to_string(size) + " pixel icon";
        for (size_t i = 0; i < pixels; ++i) {
            // An item of 0x80ff0000 is alpha 128, red 255, green 0 and blue 0. The masks also drop
            // whatever the long holds above its low 32 bits.
            const unsigned long argb = icons[at + 2 + i];
            const std::uint8_t* rgba = &expected[i * 4];
            const Pixel seen = {static_cast<int>((argb >> 16) & 0xff),
                                static_cast<int>((argb >> 8) & 0xff),
                                static_cast<int>(argb & 0xff)};
            const Pixel menu = {rgba[0], rgba[1], rgba[2]};
            // near compares three channels, so alpha gets a call of its own, placed in the first
            // channel with the other two equal.
            if (!near(seen, menu) ||
                !near({static_cast<int>((argb >> 24) & 0xff), 0, 0}, {rgba[3], 0, 0}))
                return "the " + std::to_string(size) + " pixel icon's pixel " + std::to_string(i) +
                       " is " + describe(seen) + ", the menu icon's " + describe(menu);
        }
    }
    return "";
}

}  // namespace harness
