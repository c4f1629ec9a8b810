// The built bundle's window, opened by JUCE's VST3 hosting in a real top-level window on an X
// display, as a DAW opens it. Without a display these tests skip; ctest runs them on Xvfb
// (TOVRIN_REQUIRE_DISPLAY is set there, so a missing display fails instead of skipping).
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <gtest/gtest.h>

#include "../support/HeapGrowth.h"
#include "BuiltBundle.h"

#include <dlfcn.h>

#include <functional>
#include <optional>
#include <vector>

namespace
{
constexpr int windowWidth = 532;
constexpr int windowHeight = 726;

/** The few Xlib calls used to look at the real windows, loaded at run time so the test needs no
    X11 link of its own; its own display connection sees what the server sees. */
class XServer
{
public:
    using Window = unsigned long;

    XServer()
    {
        library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;

        openDisplay = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (library, "XCloseDisplay"));
        defaultRoot = reinterpret_cast<DefaultRoot> (dlsym (library, "XDefaultRootWindow"));
        queryTree = reinterpret_cast<QueryTree> (dlsym (library, "XQueryTree"));
        getGeometry = reinterpret_cast<GetGeometry> (dlsym (library, "XGetGeometry"));
        xFree = reinterpret_cast<Free> (dlsym (library, "XFree"));

        if (openDisplay != nullptr && closeDisplay != nullptr && defaultRoot != nullptr && queryTree != nullptr
            && getGeometry != nullptr && xFree != nullptr)
            display = openDisplay (nullptr);

        // A GUI host application installs an X error handler that logs and carries on (JUCE does
        // so for its own applications); this console host does the same for the rest of the
        // process. Without it Xlib's default handler ends the process on the first harmless
        // error, such as asking for a window-manager property on a display without one.
        if (display != nullptr)
        {
            static const auto installed = [this]
            {
                if (auto setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (library, "XSetErrorHandler")))
                    setErrorHandler ([] (XDisplay*, void*)
                                     { return 0; });
                return true;
            }();
            juce::ignoreUnused (installed);
        }
    }

    ~XServer()
    {
        if (display != nullptr)
            closeDisplay (display);
        if (library != nullptr)
            dlclose (library);
    }

    bool isOpen() const { return display != nullptr; }

    Window root() const { return defaultRoot (display); }

    std::vector<Window> children (Window parent) const
    {
        Window rootReturn {}, parentReturn {};
        Window* list = nullptr;
        unsigned int count = 0;
        std::vector<Window> result;

        if (queryTree (display, parent, &rootReturn, &parentReturn, &list, &count) != 0 && list != nullptr)
        {
            result.assign (list, list + count);
            xFree (list);
        }

        return result;
    }

    juce::Rectangle<int> geometry (Window w) const
    {
        Window rootReturn {};
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;

        if (getGeometry (display, w, &rootReturn, &x, &y, &width, &height, &border, &depth) == 0)
            return {};

        return { x, y, static_cast<int> (width), static_cast<int> (height) };
    }

    /** Every window below parent, at any depth. */
    std::vector<Window> descendants (Window parent) const
    {
        std::vector<Window> all;
        for (auto w : children (parent))
        {
            all.push_back (w);
            const auto below = descendants (w);
            all.insert (all.end(), below.begin(), below.end());
        }
        return all;
    }

private:
    struct XDisplay;
    using OpenDisplay = XDisplay* (*) (const char*);
    using CloseDisplay = int (*) (XDisplay*);
    using DefaultRoot = Window (*) (XDisplay*);
    using QueryTree = int (*) (XDisplay*, Window, Window*, Window*, Window**, unsigned int*);
    using GetGeometry = int (*) (XDisplay*, Window, Window*, int*, int*, unsigned int*, unsigned int*, unsigned int*, unsigned int*);
    using Free = int (*) (void*);
    using ErrorHandler = int (*) (XDisplay*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    void* library = nullptr;
    XDisplay* display = nullptr;
    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr;
    DefaultRoot defaultRoot = nullptr;
    QueryTree queryTree = nullptr;
    GetGeometry getGeometry = nullptr;
    Free xFree = nullptr;
};

int openFiles()
{
    return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles);
}

/** The plug-in's analysis threads in this process, by the name the system shows for them. */
int analysisThreads()
{
    int count = 0;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trimEnd() == "TovrinGrellAnal")
            ++count;
    return count;
}

/** Runs the message loop (the host's, which also carries the plug-in's run loop) until done()
    holds or the time is up. */
bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (juce::Time::getMillisecondCounter() < end)
    {
        if (done())
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return done();
}

void pumpFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

class EditorWindowInHost : public testing::Test
{
protected:
    void SetUp() override
    {
        if (! x.isOpen())
        {
            if (juce::SystemStats::getEnvironmentVariable ("TOVRIN_REQUIRE_DISPLAY", {}).isNotEmpty())
                FAIL() << "no X display; these tests run under xvfb-run";
            GTEST_SKIP() << "no X display (ctest runs these under xvfb-run)";
        }

        const auto bundle = builtBundle();
        ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle.getFullPathName());
        ASSERT_EQ (found.size(), 1);

        juce::String error;
        instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;

        // Running, as in a session: the analysis thread works while the window is open.
        instance->prepareToPlay (48000.0, 512);
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    /** A window as a host makes one: a top-level desktop window whose content is the editor. */
    struct OpenWindow
    {
        explicit OpenWindow (juce::AudioPluginInstance& plugin)
            : editor (plugin.createEditorIfNeeded())
        {
            if (editor == nullptr)
                return;

            window.setUsingNativeTitleBar (true);
            window.setContentNonOwned (editor.get(), true);
            window.setVisible (true);
        }

        ~OpenWindow()
        {
            window.clearContentComponent();
            editor.reset();
        }

        std::unique_ptr<juce::AudioProcessorEditor> editor;
        juce::DocumentWindow window { "Tovrin Grell", juce::Colours::black, 0, true };
    };

    /** The plug-in's own X window inside the host's embedding window, once it is there at its size. */
    std::optional<juce::Rectangle<int>> pluginWindowSize (juce::AudioProcessorEditor& editor) const
    {
        for (auto* c : editor.getChildren())
            if (auto* embed = dynamic_cast<juce::XEmbedComponent*> (c))
                for (auto w : x.descendants (embed->getHostWindowID()))
                    if (const auto g = x.geometry (w); g.getWidth() == windowWidth && g.getHeight() == windowHeight)
                        return g;

        return std::nullopt;
    }

    XServer x;
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (EditorWindowInHost, OpensAtItsFixedSizeInATopLevelWindow)
{
    OpenWindow open (*instance);
    ASSERT_NE (open.editor, nullptr);
    EXPECT_TRUE (open.window.isOnDesktop());
    EXPECT_EQ (instance->getActiveEditor(), open.editor.get());

    // The plug-in maps its own window into the host's, at 532 x 726.
    EXPECT_TRUE (pumpUntil ([&]
                            { return pluginWindowSize (*open.editor).has_value(); }))
        << "the plug-in's window did not appear at " << windowWidth << " x " << windowHeight;

    EXPECT_EQ (open.editor->getWidth(), windowWidth);
    EXPECT_EQ (open.editor->getHeight(), windowHeight);
    EXPECT_EQ (open.window.getContentComponent()->getBounds().getWidth(), windowWidth);
    EXPECT_FALSE (open.editor->isResizable()); // the plug-in's view says it cannot be resized

    // A host that resizes its window anyway does not resize the plug-in's.
    open.window.setContentComponentSize (700, 500);
    pumpFor (200);
    EXPECT_TRUE (pluginWindowSize (*open.editor).has_value());
}

TEST_F (EditorWindowInHost, OpensAndClosesOverAndOverLeavingNothingBehind)
{
    const auto showing = [&] (OpenWindow& open)
    {
        ASSERT_NE (open.editor, nullptr);
        ASSERT_TRUE (pumpUntil ([&]
                                { return pluginWindowSize (*open.editor).has_value(); }));
        pumpFor (50); // a few refresh ticks while it shows
    };

    const auto openAndClose = [&]
    {
        {
            OpenWindow open (*instance);
            showing (open);
        }
        pumpFor (50); // deferred deletions
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    };

    const auto settle = [] { pumpFor (300); };

    // The first openings build what lives for the rest of the process: font and typeface caches,
    // each X connection's own windows, pools inside Xlib and the framework. Count from there.
    for (int i = 0; i < 10; ++i)
        openAndClose();

    ASSERT_TRUE (pumpUntil ([] { return analysisThreads() == 1; })) << "the plug-in's analysis thread is not running";

    // Our windows, on the host's desktop and on this test's own X server, come back to what they
    // were after every closing, and the plug-in keeps its one analysis thread.
    const auto desktopWindows = juce::Desktop::getInstance().getNumComponents();
    const auto serverWindows = x.descendants (x.root()).size();

    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE (i);
        openAndClose();
        ASSERT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopWindows);
        ASSERT_EQ (x.descendants (x.root()).size(), serverWindows);
        ASSERT_EQ (analysisThreads(), 1);
    }

    // Files may still grow while lazily filled pools warm up; a leak grows with every opening. Of
    // two later batches, the smaller growth is what keeps on growing.
    constexpr int batch = 10;
    const auto filesGrown = testing_helpers::steadyGrowth (batch, openAndClose, [&]
                                                           {
                                                               settle();
                                                               return openFiles(); });
    EXPECT_LT (filesGrown, batch) << "a file kept open by every opening";
    RecordProperty ("filesGrowthPerBatch", std::to_string (filesGrown));

    // The address sanitizer, built in or preloaded for an instrumented bundle, keeps a heap of its
    // own that glibc's count does not see, and checks for leaks itself.
    if (dlsym (RTLD_DEFAULT, "__asan_init") != nullptr)
        return;

    // What one open window of the plug-in holds, as the heap sees it.
    settle();
    const auto closed = testing_helpers::heapInUse();
    long long windowBytes = 0;
    {
        OpenWindow open (*instance);
        showing (open);
        windowBytes = testing_helpers::heapInUse() - closed;
    }
    settle();
    ASSERT_GT (windowBytes, 4 * 1024) << "a window's size could not be measured";

    // The heap the same way: half a window kept per opening would show as several windows over
    // the batch.
    const auto grown = testing_helpers::steadyGrowth (batch, openAndClose, [&]
                                                      {
                                                          settle();
                                                          return testing_helpers::heapInUse(); });
    RecordProperty ("windowBytes", std::to_string (windowBytes));
    RecordProperty ("heapGrowthPerBatch", std::to_string (grown));
    EXPECT_LT (grown, batch * windowBytes / 2)
        << "heap grew by " << grown << " bytes over " << batch << " openings; one window holds " << windowBytes;
}
} // namespace
