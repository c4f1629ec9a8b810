// The standalone tuner: the plug-in's processor and window run on the computer's own audio input
// (JACK or ALSA), with JUCE's standalone holder keeping the chosen device and the parameters
// between runs.
//
// What this app adds to JUCE's stock standalone:
// - it only listens: the device opens with inputs and no outputs, so a microphone never feeds
//   back and the input is never muted;
// - the window's title says when no audio input is open;
// - when the device goes away underneath it (a JACK server that quits), the title says so and the
//   app opens the same device again by itself as soon as it is back;
// - `--audio-system ALSA|JACK` picks the audio system for this run; the device a run ends with,
//   chosen there or under Options, is the one the next run opens;
// - `--print-readings` writes what the window shows to standard output, one line per change;
// - SIGTERM and SIGINT close it as its window's close button does, saving its settings.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "TovrinBinaryData.h"
#include "editor/TovrinStrobeAudioProcessorEditor.h"

#include <cmath>
#include <csignal>
#include <optional>
#include <cstdio>

namespace
{
volatile std::sig_atomic_t quitRequested = 0;

extern "C" void requestQuit (int) { quitRequested = 1; }

const juce::String appName = "Tovrin Grell";

/** The value after `option` on the command line; empty when it is absent. */
juce::String optionValue (const juce::StringArray& args, const juce::String& option)
{
    const auto index = args.indexOf (option);
    return index >= 0 && index + 1 < args.size() ? args[index + 1] : juce::String();
}

/** One line of the readings: what the note read-out shows, and the cents to a hundredth. */
juce::String readingLine (const TuningSnapshot& s)
{
    const auto texts = TovrinStrobeAudioProcessorEditor::noteReadout (s, false);

    if (! s.valid || s.noteNumber < 0)
        return "reading: no pitch";

    char numbers[64];
    const auto cents = std::abs (s.cents) < 0.005f ? 0.0f : s.cents; // no "-0.00"
    std::snprintf (numbers, sizeof (numbers), "%+.2f cents %.2f Hz", static_cast<double> (cents),
                   static_cast<double> (s.frequencyHz));

    return juce::String ("reading: ") + texts.name + texts.octave + " " + juce::String (numbers) + (s.steady ? " steady" : "");
}
} // namespace

class TovrinStandaloneApp final : public juce::JUCEApplication,
                                  private juce::ChangeListener,
                                  private juce::Timer
{
public:
    TovrinStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = appName;
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return appName; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override
    {
        const auto args = juce::StringArray::fromTokens (commandLine, true);

        if (args.contains ("--help") || args.contains ("-h"))
        {
            std::printf ("Usage: tovrin-grell [--audio-system ALSA|JACK] [--print-readings]\n");
            setApplicationReturnValue (0);
            quit();
            return;
        }

        printReadings = args.contains ("--print-readings");

        // Inputs only: up to two channels in, none out.
        juce::Array<juce::StandalonePluginHolder::PluginInOuts> listenOnly;
        listenOnly.add ({ 2, 0 });
        auto holder = std::make_unique<juce::StandalonePluginHolder> (appProperties.getUserSettings(), false,
                                                                      juce::String(), nullptr, listenOnly, false);
        devices = &holder->deviceManager;

        // The stock holder mutes the input against feedback; with no outputs there is none, and a
        // tuner that hears nothing is no use.
        holder->getMuteInputValue().setValue (false);

        if (const auto system = optionValue (args, "--audio-system"); system.isNotEmpty())
            chooseAudioSystem (system);

        devices->addChangeListener (this);

        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            std::printf ("window: none (no display)\n");
            headlessHolder = std::move (holder);
        }
        else
        {
            const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (
                juce::ResizableWindow::backgroundColourId);
            window = std::make_unique<juce::StandaloneFilterWindow> (appName, background, std::move (holder));
            window->setIcon (juce::ImageCache::getFromMemory (TovrinBinaryData::kestrune_logo_small_png,
                                                              TovrinBinaryData::kestrune_logo_small_pngSize));
            window->setVisible (true);
            std::printf ("window: shown\n");
        }

        showAudioStatus();

        std::signal (SIGTERM, requestQuit);
        std::signal (SIGINT, requestQuit);
        startTimer (100);
    }

    void shutdown() override
    {
        stopTimer();

        if (devices != nullptr)
            devices->removeChangeListener (this);

        devices = nullptr;
        window = nullptr;
        headlessHolder = nullptr;
        appProperties.saveIfNeeded();
        std::printf ("closed\n");
        std::fflush (stdout);
    }

    void systemRequestedQuit() override
    {
        if (auto* holder = pluginHolder())
            holder->savePluginState();

        quit();
    }

private:
    juce::StandalonePluginHolder* pluginHolder() const
    {
        if (window != nullptr)
            return window->pluginHolder.get();
        return headlessHolder.get();
    }

    void chooseAudioSystem (const juce::String& wanted)
    {
        for (auto* type : devices->getAvailableDeviceTypes())
        {
            if (type->getTypeName().equalsIgnoreCase (wanted))
            {
                devices->setCurrentAudioDeviceType (type->getTypeName(), true);
                return;
            }
        }

        std::printf ("audio: no audio system called %s here\n", wanted.toRawUTF8());
    }

    /** The current device is open and delivering audio. */
    bool deviceRunning() const
    {
        auto* device = devices != nullptr ? devices->getCurrentAudioDevice() : nullptr;
        return device != nullptr && device->isOpen() && device->isPlaying();
    }

    /** Notices a device that stopped underneath the app (a JACK server that quit closes its
        clients) and remembers its setup to open it again. */
    void watchForLostDevice()
    {
        auto* device = devices != nullptr ? devices->getCurrentAudioDevice() : nullptr;

        if (deviceRunning())
            lostDevice.reset();
        else if (device != nullptr && ! lostDevice)
            lostDevice = LostDevice { device->getTypeName(), devices->getAudioDeviceSetup() };
    }

    /** Opens the lost device again once its audio system lists it. */
    void reopenLostDevice()
    {
        auto* type = devices->getCurrentDeviceTypeObject();
        if (type == nullptr || type->getTypeName() != lostDevice->typeName)
        {
            lostDevice.reset(); // another system was chosen meanwhile
            return;
        }

        type->scanForDevices();
        const auto& setup = lostDevice->setup;
        if (! type->getDeviceNames (true).contains (setup.inputDeviceName))
            return;

        devices->closeAudioDevice();
        const auto error = devices->setAudioDeviceSetup (setup, true);
        if (error.isNotEmpty())
            std::printf ("audio: could not open %s again: %s\n", setup.inputDeviceName.toRawUTF8(), error.toRawUTF8());
    }

    /** Says in the window's title, and on standard output, whether an audio input is open. */
    void showAudioStatus()
    {
        watchForLostDevice();

        auto* device = devices != nullptr ? devices->getCurrentAudioDevice() : nullptr;
        const auto hasInput = deviceRunning() && device->getActiveInputChannels().countNumberOfSetBits() > 0;

        juce::String status, title = appName;
        if (hasInput)
        {
            status = device->getTypeName() + " " + device->getName();
        }
        else if (lostDevice)
        {
            status = lostDevice->typeName == "JACK" ? "JACK server gone: waiting for it"
                                                    : lostDevice->typeName + " device gone: waiting for it";
            title << " - " << status;
        }
        else
        {
            status = "no audio input device";
            title << " - no audio input device: choose one under Options";
        }

        if (window != nullptr)
            window->setName (title);

        if (status != lastStatus)
        {
            lastStatus = status;
            std::printf ("audio: %s\n", status.toRawUTF8());
            std::fflush (stdout);
        }
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { showAudioStatus(); }

    void timerCallback() override
    {
        if (quitRequested != 0)
        {
            quitRequested = 0;
            systemRequestedQuit();
            return;
        }

        showAudioStatus();
        if (lostDevice && ++ticksSinceReopen >= ticksBetweenReopens)
        {
            ticksSinceReopen = 0;
            reopenLostDevice();
            showAudioStatus();
        }

        if (! printReadings || window == nullptr)
            return;

        auto* processor = window->getAudioProcessor();
        auto* editor = processor != nullptr
                           ? dynamic_cast<TovrinStrobeAudioProcessorEditor*> (processor->getActiveEditor())
                           : nullptr;
        if (editor == nullptr)
            return;

        const auto line = readingLine (editor->getDisplaySnapshot());
        if (line != lastReading)
        {
            lastReading = line;
            std::printf ("%s\n", line.toRawUTF8());
            std::fflush (stdout);
        }
    }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    std::unique_ptr<juce::StandalonePluginHolder> headlessHolder;
    juce::AudioDeviceManager* devices = nullptr;

    struct LostDevice
    {
        juce::String typeName;
        juce::AudioDeviceManager::AudioDeviceSetup setup;
    };
    std::optional<LostDevice> lostDevice;
    static constexpr int ticksBetweenReopens = 10; // a second at the timer's 100 ms
    int ticksSinceReopen = 0;
    bool printReadings = false;
    juce::String lastStatus, lastReading;
};

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new TovrinStandaloneApp(); }
