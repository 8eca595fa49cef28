// Runs the installed standalone application and asks it to quit as Windows does: WM_CLOSE to its
// window (the close button, taskkill without /F) and Ctrl+Break from the console it was started
// in. It must quit through its normal shutdown and save its settings (the plug-in's state and the
// audio set-up). And its window, at the screen's scale, for a person to look at.
#include "ScreenshotsWindows.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <vector>

#include <windows.h>

namespace
{
constexpr DWORD deadlineMs = 30000;

// The process's top-level windows, and the application's window once it shows. (The framework
// shows the window's drop shadow, four windows of its own, before the window itself.)
struct TopLevelWindows
{
    std::vector<HWND> all;
    HWND application = nullptr;
};

TopLevelWindows windowsOf (DWORD processId)
{
    struct Search { DWORD processId; TopLevelWindows found; } search { processId, {} };
    EnumWindows ([] (HWND window, LPARAM parameter) -> BOOL {
        auto& s = *reinterpret_cast<Search*> (parameter);
        DWORD owner = 0;
        GetWindowThreadProcessId (window, &owner);
        if (owner == s.processId)
        {
            s.found.all.push_back (window);
            wchar_t title[64] {};
            GetWindowTextW (window, title, 64);
            if (IsWindowVisible (window) && juce::String (title) == "Vela Reverb")
                s.found.application = window;
        }
        return TRUE;
    }, reinterpret_cast<LPARAM> (&search));
    return search.found;
}

// The application started in a process group of its own, sharing this program's console (a
// Ctrl+Break sent to the group reaches the application alone), until its window shows.
struct Running
{
    PROCESS_INFORMATION process {};
    bool started = false;

    Running()
    {
        STARTUPINFOW startup {};
        startup.cb = sizeof (startup);
        std::wstring commandLine = juce::String ("\"" VELA_STANDALONE "\"").toWideCharPointer();
        if (! CreateProcessW (nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &process))
            return;
        for (const auto start = GetTickCount(); ! started && GetTickCount() - start < deadlineMs; Sleep (50))
            started = windowsOf (process.dwProcessId).application != nullptr;
    }

    /** Waits for the process to end, ending it after the deadline; true when it ended by itself. */
    bool waitForExit (DWORD& exitCode)
    {
        if (process.hProcess == nullptr)
            return false;
        const bool exited = WaitForSingleObject (process.hProcess, deadlineMs) == WAIT_OBJECT_0;
        if (! exited)
        {
            TerminateProcess (process.hProcess, 1);
            WaitForSingleObject (process.hProcess, INFINITE);
        }
        GetExitCodeProcess (process.hProcess, &exitCode);
        return exited;
    }

    ~Running()
    {
        DWORD exitCode = 0;
        if (process.hProcess != nullptr && WaitForSingleObject (process.hProcess, 0) != WAIT_OBJECT_0)
            waitForExit (exitCode);
        if (process.hProcess != nullptr)
        {
            CloseHandle (process.hThread);
            CloseHandle (process.hProcess);
        }
    }
};

// As taskkill without /F does: WM_CLOSE to every top-level window of the process.
void postCloseToEveryWindow (const PROCESS_INFORMATION& process)
{
    for (auto window : windowsOf (process.dwProcessId).all)
        PostMessageW (window, WM_CLOSE, 0, 0);
}

struct Case
{
    const char* name;
    void (*askToQuit) (const PROCESS_INFORMATION&);
};

std::ostream& operator<< (std::ostream& s, const Case& c) { return s << c.name; }

const Case cases[] = {
    { "WM_CLOSE", postCloseToEveryWindow },
    { "CtrlBreak", [] (const PROCESS_INFORMATION& process) { GenerateConsoleCtrlEvent (CTRL_BREAK_EVENT, process.dwProcessId); } },
};

struct Standalone : testing::TestWithParam<Case> {};
} // namespace

TEST_P (Standalone, QuitsThroughItsShutdownAndSavesItsSettings)
{
    const auto settings = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Vela Reverb").getChildFile ("Vela Reverb.settings");
    settings.deleteFile();

    Running app;
    ASSERT_NE (app.process.hProcess, nullptr) << VELA_STANDALONE;
    if (app.started)
        GetParam().askToQuit (app.process);
    DWORD exitCode = 0;
    const bool exited = app.waitForExit (exitCode);

    EXPECT_TRUE (app.started) << "no window within " << deadlineMs / 1000 << " s";
    EXPECT_TRUE (exited) << "still running " << deadlineMs / 1000 << " s after " << GetParam().name;
    EXPECT_EQ (exitCode, 0u);

    const auto text = settings.loadFileAsString();
    EXPECT_TRUE (text.contains ("filterState")) << "the plug-in's state was not saved: " << settings.getFullPathName();
    EXPECT_TRUE (text.contains ("audioSetup")) << "the audio set-up was not saved";
}

// Windows reads the application's DPI awareness from its manifest before any window exists.
// (Wine 8 starts every process per-monitor aware, version 1, whatever it declares.)
TEST (StandaloneWindow, DeclaresPerMonitorDpiAwarenessInItsManifest)
{
    const auto path = juce::String (VELA_STANDALONE).replaceCharacter ('/', '\\');
    HMODULE application = LoadLibraryExW (path.toWideCharPointer(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE (application, nullptr) << VELA_STANDALONE;
    juce::String manifest;
    if (HRSRC resource = FindResourceW (application, MAKEINTRESOURCEW (1), MAKEINTRESOURCEW (24))) // RT_MANIFEST
        if (HGLOBAL loaded = LoadResource (application, resource))
            manifest = juce::String::fromUTF8 (static_cast<const char*> (LockResource (loaded)), (int) SizeofResource (application, resource));
    FreeLibrary (application);

    EXPECT_TRUE (manifest.contains (">PerMonitorV2, PerMonitor</dpiAwareness>")) << manifest;
    EXPECT_TRUE (manifest.contains (">true/pm</dpiAware>")) << manifest;
}

// The application's window at the screen's scale (it is per-monitor DPI aware), whole on the
// screen: $VELA_SCREENSHOTS/application-windows.png (application-windows-144dpi.png ...).
TEST (StandaloneWindow, ShowsWholeAtTheScreensScale)
{
    Running app;
    ASSERT_TRUE (app.started) << "no window within " << deadlineMs / 1000 << " s";
    Sleep (2000); // the editor's first paintings

    const HWND window = windowsOf (app.process.dwProcessId).application;
    ASSERT_NE (window, nullptr);
    RedrawWindow (window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT r {};
    GetWindowRect (window, &r);
    const juce::Rectangle<int> bounds (r.left, r.top, r.right - r.left, r.bottom - r.top);
    const auto shot = screenPixels (bounds);
    postCloseToEveryWindow (app.process);

    const juce::Rectangle<int> screen (GetSystemMetrics (SM_CXSCREEN), GetSystemMetrics (SM_CYSCREEN));
    EXPECT_TRUE (screen.contains (bounds)) << bounds.toString() << " on a screen of " << screen.toString();
    // The product window's 1022 px across at the screen's scale, in the framework's thin frame.
    const auto scale = screenScale();
    EXPECT_GE (bounds.getWidth(), juce::roundToInt (1022 * scale));
    EXPECT_LE (bounds.getWidth(), juce::roundToInt (1030 * scale));
    EXPECT_TRUE (saveScreenshot (shot, "application-windows"));
}

INSTANTIATE_TEST_SUITE_P (QuitRequests, Standalone, testing::ValuesIn (cases), [] (const auto& test) { return std::string (test.param.name); });
