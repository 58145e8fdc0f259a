// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The window's identity on an X desktop: its class (WM_CLASS), which ties
// it to its menu entry and to a window manager's rules, the menu entry's
// id itself (_KDE_NET_WM_DESKTOP_FILE, which KDE's window manager reads
// instead of the class), the process that owns it (_NET_WM_PID), and its
// icon (_NET_WM_ICON), the menu icon's picture at the sizes title bars and
// task bars draw. The toolkit sets none of them and has no call to set
// them.
//
// Why this file defines an Xlib function: a window manager reads the class
// once, when it takes the window on, so it must be on the window before the
// window is first mapped, and the toolkit maps the window inside
// glutCreateWindow. Just before it does, the toolkit sets the window's
// title and hints with one Xlib call, XSetWMProperties, passing no class.
// The program defines that function itself. The toolkit's call then comes
// here, because the dynamic linker looks in the executable before the
// libraries it loads; this definition adds the class, calls Xlib's own
// function, and puts the process id and the icon on the same window. So
// the window is named from its first showing, mapped once, started iconic
// or not.

#include <dlfcn.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "window_icon.h"

namespace {

void setCardinals(Display* dpy, Window window, const char* property, const unsigned long* values,
                  int count)
{
    // Format 32 takes C longs, whatever their width.
    XChangeProperty(dpy, window, XInternAtom(dpy, property, False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(values), count);
}

}  // namespace

// Exported from the executable (CMakeLists.txt makes sure of it), so that
// the toolkit's call resolves here. A class the caller gives is left as it
// is.
extern "C" void XSetWMProperties(Display* dpy, Window window, XTextProperty* windowName,
                                 XTextProperty* iconName, char** argv, int argc,
                                 XSizeHints* normalHints, XWMHints* wmHints, XClassHint* classHints)
{
    using SetWMProperties = decltype(&XSetWMProperties);
    static const auto xlibOwn =
        reinterpret_cast<SetWMProperties>(dlsym(RTLD_NEXT, "XSetWMProperties"));
    if (xlibOwn == nullptr)
        return;  // no Xlib loaded after the program: nobody could have called this

    char name[] = "plendix";
    char windowClass[] = "Plendix";
    XClassHint ours = {name, windowClass};
    xlibOwn(dpy, window, windowName, iconName, argv, argc, normalHints, wmHints,
            classHints != nullptr ? classHints : &ours);

    // The menu entry's file name, data/org.plendix.Plendix.desktop, less
    // its ".desktop", as UTF-8 text.
    const char desktopFile[] = "org.plendix.Plendix";
    XChangeProperty(dpy, window, XInternAtom(dpy, "_KDE_NET_WM_DESKTOP_FILE", False),
                    XInternAtom(dpy, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(desktopFile),
                    static_cast<int>(sizeof desktopFile - 1));

    const unsigned long pid = static_cast<unsigned long>(getpid());
    setCardinals(dpy, window, "_NET_WM_PID", &pid, 1);
    setCardinals(dpy, window, "_NET_WM_ICON", windowIcon,
                 static_cast<int>(sizeof windowIcon / sizeof windowIcon[0]));
}
