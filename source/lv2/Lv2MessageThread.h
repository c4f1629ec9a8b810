#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <thread>

/** The framework's message thread inside an LV2 host, which has a thread of its own for its
    windows and none for ours: one thread for the whole library, started by the first instance or
    window and stopped (and joined, before the host can unload the library) with the last. Held
    through a juce::SharedResourcePointer.

    The processors are made and destroyed on it, their timers run on it, and so does the window,
    in an X11 window of its own inside the one the host gives.
*/
class Lv2MessageThread
{
public:
    Lv2MessageThread()
    {
        thread = std::thread ([this]
        {
            juce::initialiseJuce_GUI();
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            started.signal();
            juce::MessageManager::getInstance()->runDispatchLoop();

            // The loop may end while the thread that stopped it is still inside the call that
            // posted the stop: the message queue goes only once that call has returned.
            stopPosted.wait();
            juce::shutdownJuce_GUI();
        });

        started.wait();
    }

    ~Lv2MessageThread()
    {
        juce::MessageManager::getInstance()->stopDispatchLoop();
        stopPosted.signal();
        thread.join();
    }

    /** Runs fn on the message thread and returns when it has: at once when called there. */
    template <typename Fn>
    void call (Fn&& fn)
    {
        auto* manager = juce::MessageManager::getInstance();

        if (manager->isThisTheMessageThread())
        {
            fn();
            return;
        }

        manager->callFunctionOnMessageThread ([] (void* f) -> void*
                                              {
                                                  (*static_cast<std::remove_reference_t<Fn>*> (f))();
                                                  return nullptr;
                                              },
                                              &fn);
    }

private:
    juce::WaitableEvent started, stopPosted;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (Lv2MessageThread)
};
