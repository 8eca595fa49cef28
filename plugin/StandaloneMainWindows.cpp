// The standalone application's entry point on Windows: the framework's own (its application class
// and main window), plus a clean quit however Windows asks. The window's close button, WM_CLOSE to
// the main window and the end of the Windows session already take the framework's path, which
// saves the plug-in's state, closes the audio device and writes the settings. Two more take it
// here:
//   - Started from a command prompt, the application joins that console, so that Ctrl+C,
//     Ctrl+Break and closing the console quit it instead of ending the process on the spot.
//   - WM_CLOSE to the framework's hidden message window. taskkill without /F (and any program
//     that asks as it does) sends WM_CLOSE to every top-level window of the process, hidden ones
//     included; the default handling destroys that window, and with it the framework's message
//     queue, which the quit itself goes through (its quit message, the settings' saving): the
//     application would wait for ever, its window closed or not, depending on which WM_CLOSE
//     came first.
#include <juce_events/juce_events.h>

#include <windows.h>

juce::JUCEApplicationBase* juce_CreateApplication(); // the framework's standalone application

namespace juce
{
extern HWND juce_messageWindowHandle; // the framework's hidden message window
}

namespace
{
    void requestQuit()
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }

    // Runs on a thread the console starts; posts the request to quit to the message thread.
    BOOL WINAPI quitOnConsoleEvent (DWORD event)
    {
        // An event in the first moments of start-up waits for the message queue.
        while (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            Sleep (10);

        juce::MessageManager::callAsync (requestQuit);

        // Windows ends the process as soon as this returns from a close, log-off or shut-down
        // event: wait here, and the application's own exit ends the process.
        if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
            Sleep (INFINITE);

        return TRUE;
    }

    WNDPROC messageWindowProcedure = nullptr;

    // The message window's procedure in front of the framework's: WM_CLOSE asks the application
    // to quit and leaves the window in place.
    LRESULT CALLBACK quitOnMessageWindowClose (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_CLOSE)
        {
            requestQuit();
            return 0;
        }
        return CallWindowProcW (messageWindowProcedure, window, message, wParam, lParam);
    }
} // namespace

int WINAPI WinMain (HINSTANCE, HINSTANCE, LPSTR, int)
{
    if (AttachConsole (ATTACH_PARENT_PROCESS))
        SetConsoleCtrlHandler (quitOnConsoleEvent, TRUE);

    // The framework's message queue, and with it the message window, made before the application
    // starts (the application's own start-up uses the same one).
    const juce::ScopedJuceInitialiser_GUI framework;
    messageWindowProcedure = reinterpret_cast<WNDPROC> (
        SetWindowLongPtrW (juce::juce_messageWindowHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR> (quitOnMessageWindowClose)));

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main();
}
