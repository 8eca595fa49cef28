// The standalone application's entry point: the framework's own (its application class and main
// window), plus a clean quit on SIGTERM and SIGINT. Without it SIGTERM (a session manager, a
// logout) kills the process, and the framework's own SIGINT handling skips saving the plug-in's
// state; either way the settings file is not written. Here both signals take the path of the
// window's close button: the application saves the plug-in's state, closes the audio device and
// writes its settings.
#include <juce_events/juce_events.h>

#include <chrono>
#include <csignal>
#include <pthread.h>
#include <thread>

juce::JUCEApplicationBase* juce_CreateApplication(); // the framework's standalone application

namespace
{
    // Blocks SIGTERM and SIGINT in the calling thread, and so in every thread started after it,
    // and takes them on a thread of its own (sigwait), where it is safe to post a message: the
    // request to quit, handled on the message thread.
    void quitOnTerminationSignals()
    {
        static sigset_t signals;
        sigemptyset (&signals);
        sigaddset (&signals, SIGTERM);
        sigaddset (&signals, SIGINT);
        pthread_sigmask (SIG_BLOCK, &signals, nullptr);

        std::thread ([] {
            for (;;)
            {
                int received = 0;
                if (sigwait (&signals, &received) != 0)
                    continue;

                // A signal in the first moments of start-up waits for the message queue.
                while (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));

                juce::MessageManager::callAsync ([] {
                    if (auto* app = juce::JUCEApplicationBase::getInstance())
                        app->systemRequestedQuit();
                });
            }
        }).detach();
    }
} // namespace

int main (int argc, char* argv[])
{
    quitOnTerminationSignals();
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
