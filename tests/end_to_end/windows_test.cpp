// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The Windows download, run as a Windows user would run it: unpacked from
// its zip and started under Wine on a display of the test's own. Wine's
// OpenGL is Mesa's, so the picture must be the one the Linux build draws.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "desktop.h"
#include "gtest_helpers.h"
#include "keys.h"
#include "looks.h"
#include "picture_reading.h"
#include "scene_model.h"
#include "screenshot.h"
#include "test_desktop.h"
#include "window.h"

namespace {

namespace fs = std::filesystem;

const char* const wine = "/usr/lib/wine/wine64";
const char* const wineserver = "/usr/lib/wine/wineserver";

// Under Wine, freeglut also reads DISPLAY and, finding an X display name
// where it expects a Windows one, says so once at start-up. This is its
// only message; it is the toolkit's, not the program's. Windows' C runtime
// ends its lines with CR LF.
const std::regex toolkitNote(
    "freeglut \\([^)\\n]*plendix\\.exe\\): fgPlatformInitialize: CreateDC failed, Screen size "
    "info may be incorrect\\r?\\nThis is quite likely caused by a bad '-display' "
    "parameter\\r?\\n");

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Run a command to its end; its exit status.
int run(const std::vector<std::string>& args, const std::vector<std::string>& environment,
        const std::string& program, std::chrono::seconds limit = harness::slowWaitLimit)
{
    const pid_t pid = harness::start(args, environment, program);
    const int status = harness::waitExit(pid, limit);
    harness::stop(pid);
    return status;
}

class WindowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The download, unpacked in a folder of the tests' own, which goes
        // when they end.
        unpacked.emplace("windows");
        ASSERT_FALSE(unpacked->path.empty()) << "no folder of the tests' own could be made";
        folder = unpacked->path;
        ASSERT_EQ(run({"-q", PLENDIX_WINDOWS_ZIP, "-d", folder.string()}, {}, "unzip"), 0);
        const std::string top = fs::path(PLENDIX_WINDOWS_ZIP).stem().string();
        exe = folder / top / "plendix.exe";
        // A Wine of the tests' own under the build tree, made once (about
        // ten seconds) and kept for the next test.
        const fs::path prefix = PLENDIX_WINE_PREFIX;
        environment = {"WINEPREFIX=" + prefix.string(), "WINEDEBUG=-all",
                       "WINEDLLOVERRIDES=mscoree,mshtml="};
        // The prefix is made once wineboot has ended and then its
        // wineserver, which writes the registry out as it ends, has ended
        // too (wineserver -w): stopping wineboot first would end the
        // wineserver it left behind.
        if (!fs::exists(prefix / "system.reg")) {
            const pid_t boot = harness::start({"wineboot", "-i"}, environment, wine);
            ASSERT_EQ(harness::waitExit(boot, 2 * harness::slowWaitLimit), 0)
                << harness::outputOf(boot);
            ASSERT_EQ(run({"-w"}, environment, wineserver), 0);
        }
    }
    static void TearDownTestSuite()
    {
        run({"-k"}, environment, wineserver);
        unpacked.reset();
    }

    // Each test on a bare display of its own, which ends with the test,
    // and the viewer started on it with it.
    void SetUp() override { ASSERT_EQ(desktop.startBare(), ""); }

    // Start the program and wait for its window to show the lit scene.
    Window launch()
    {
        std::vector<std::string> env = environment;
        env.push_back("DISPLAY=" + desktop.server.name);
        desktop.viewer = harness::start({exe.string()}, env, wine);
        const Window w =
            harness::waitForWindow(desktop.dpy, desktop.viewer, true, harness::slowWaitLimit);
        EXPECT_NE(w, 0u) << harness::outputOf(desktop.viewer);
        return w;
    }
    bool pictureBecomes(Window w, const harness::PictureTest& test)
    {
        return harness::pictureBecomes(desktop.dpy, w, test);
    }
    void expectOnlyTheToolkitsNote()
    {
        EXPECT_TRUE(std::regex_match(harness::outputOf(desktop.viewer), toolkitNote))
            << "printed:\n"
            << harness::outputOf(desktop.viewer);
    }

    static std::optional<harness::OwnFolder> unpacked;
    static fs::path folder, exe;
    static std::vector<std::string> environment;
    harness::TestDesktop desktop;
};

std::optional<harness::OwnFolder> WindowsTest::unpacked;
fs::path WindowsTest::folder;
fs::path WindowsTest::exe;
std::vector<std::string> WindowsTest::environment;

}  // namespace

TEST_F(WindowsTest, TheDownloadHoldsTheProgramItsLicenceAndHowToRunIt)
{
    const fs::path top = exe.parent_path();
    EXPECT_TRUE(fs::is_regular_file(top / "LICENSE.txt"));
    EXPECT_TRUE(fs::is_regular_file(top / "README.txt"));
    // Nothing but Windows' own DLLs: freeglut and the C++ runtime are inside.
    std::string listing;
    ASSERT_TRUE(harness::runCommand(
        "x86_64-w64-mingw32-objdump -p '" + exe.string() + "' | sed -n 's/^\\s*DLL Name: //p'",
        listing));
    const std::set<std::string> windows = {"ADVAPI32.dll", "GDI32.dll",    "KERNEL32.dll",
                                           "msvcrt.dll",   "OPENGL32.dll", "USER32.dll",
                                           "WINMM.dll"};
    std::istringstream in(listing);
    int imports = 0;
    for (std::string dll; std::getline(in, dll); ++imports)
        EXPECT_TRUE(windows.count(dll)) << dll << " is not one of Windows' own DLLs";
    EXPECT_GT(imports, 0) << "no imports read";
}

// What is built into the program goes with its notices: freeglut's licence
// file exactly as the source it was built from ships it (the build keeps
// that source beside the zip), and the MinGW-w64 runtime's notices as
// Debian's package of it states them. README.txt points to them.
TEST_F(WindowsTest, TheDownloadCarriesTheNoticesOfWhatIsBuiltIn)
{
    const auto withoutCarriageReturns = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    };
    const fs::path top = exe.parent_path();
    const std::string notices = withoutCarriageReturns(readFile(top / "THIRD-PARTY-NOTICES.txt"));
    ASSERT_FALSE(notices.empty()) << "no THIRD-PARTY-NOTICES.txt in the download";

    std::vector<fs::path> sources;
    for (const auto& entry :
         fs::directory_iterator(fs::path(PLENDIX_WINDOWS_ZIP).parent_path() / "freeglut-source"))
        if (entry.is_directory() && entry.path().filename().string().rfind("freeglut-", 0) == 0)
            sources.push_back(entry.path());
    ASSERT_EQ(sources.size(), 1u) << "the freeglut source the program was built from";
    const std::string licence = readFile(sources[0] / "COPYING");
    ASSERT_FALSE(licence.empty());
    EXPECT_NE(notices.find(licence), std::string::npos)
        << "freeglut's COPYING is not in the notices as its source ships it";

    const std::string runtime = readFile("/usr/share/doc/mingw-w64-x86-64-dev/copyright");
    ASSERT_FALSE(runtime.empty());
    EXPECT_NE(notices.find(runtime), std::string::npos)
        << "the MinGW-w64 runtime's notices are not in the notices as Debian states them";

    EXPECT_NE(readFile(top / "README.txt").find("THIRD-PARTY-NOTICES.txt"), std::string::npos)
        << "README.txt does not name the notices";
}

// The icon and version information Explorer shows, as resources: the icon
// group the toolkit looks for (GLUT_ICON) at 16, 32, 48 and 256 pixels, and
// a version resource naming the product, its version and the file.
TEST_F(WindowsTest, TheProgramCarriesItsIconAndVersion)
{
    std::string resources;
    ASSERT_TRUE(harness::runCommand("wrestool -l '" + exe.string() + "'", resources));
    EXPECT_NE(resources.find("--type=14 --name='GLUT_ICON'"), std::string::npos) << resources;

    const std::string icon = (folder / "icon.ico").string();
    std::string listed;
    ASSERT_TRUE(harness::runCommand("wrestool -x -t14 -n GLUT_ICON '" + exe.string() + "' > '" +
                                        icon + "' && icotool -l '" + icon + "'",
                                    listed));
    for (const char* size : {"16", "32", "48", "256"})
        EXPECT_NE(listed.find(std::string("--width=") + size + " --height=" + size),
                  std::string::npos)
            << "no " << size << " pixel icon in GLUT_ICON: " << listed;

    // The version resource's strings are UTF-16; their ASCII bytes suffice.
    std::string strings;
    ASSERT_TRUE(harness::runCommand("wrestool -x --raw -t16 '" + exe.string() + "' | tr -d '\\000'",
                                    strings));
    for (const std::string& expected :
         {std::string("ProductName"), std::string("Plendix"), std::string("ProductVersion"),
          std::string(PLENDIX_VERSION), std::string("FileDescription"),
          std::string("LegalCopyright"), std::string("OriginalFilename"),
          std::string("plendix.exe")})
        EXPECT_NE(strings.find(expected), std::string::npos) << "no " << expected;
}

TEST_F(WindowsTest, ShowsTheLitSceneAndSwitchesOutlinesAndShading)
{
    const Window w = launch();
    ASSERT_NE(w, 0u);
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(desktop.dpy, w, &name));
    EXPECT_STREQ(name, "Plendix");
    XFree(name);
    // Wine gives the X window the program's own icon, the one the toolkit
    // took from its resources, at the two sizes Windows draws.
    EXPECT_EQ(harness::checkIcons(desktop.dpy, w, {16, 32}), "");
    // The client area, where the picture is: 512 x 512, the lit scene on
    // the background as on Linux.
    EXPECT_TRUE(pictureBecomes(w, harness::showsLitScene())) << "the lit scene never showed";
    EXPECT_EQ(
        harness::checkLooks(desktop.dpy, w,
                            [&](unsigned long key) { harness::pressKey(desktop.dpy, w, key); }),
        "");

    harness::pressKey(desktop.dpy, w, XK_q);
    EXPECT_EQ(harness::waitExit(desktop.viewer), 0);
    expectOnlyTheToolkitsNote();
}

class WindowsQuitTest : public WindowsTest,
                        public ::testing::WithParamInterface<harness::QuitKey> {};

TEST_P(WindowsQuitTest, EndsWithStatusZero)
{
    const Window w = launch();
    ASSERT_NE(w, 0u);
    harness::pressKey(desktop.dpy, w, GetParam().keysym, GetParam().shifted);
    EXPECT_EQ(harness::waitExit(desktop.viewer), 0) << GetParam().name;
    expectOnlyTheToolkitsNote();
}

INSTANTIATE_TEST_SUITE_P(Keys, WindowsQuitTest, ::testing::ValuesIn(harness::quitKeys),
                         harness::NameOf());
