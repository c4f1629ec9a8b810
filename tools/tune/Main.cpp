// tovrin-tune: the plug-in's tuner on a recording, from the command line. The audio goes through
// the very processor the plug-in runs, block by block at the recording's own rate.

#include "AudioInput.h"
#include "DemoTone.h"
#include "TuneOptions.h"
#include "TunerDriver.h"
#include "TuningReport.h"
#include "TuningSummary.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#if __has_include("editor/EditorSnapshot.h")
#include "editor/EditorSnapshot.h"
#define TOVRIN_TUNE_CAN_RENDER_WINDOW 1
#else
// Without the editor's header the tool still builds and tunes; tune() then refuses --png before
// any audio is played.
#define TOVRIN_TUNE_CAN_RENDER_WINDOW 0
#endif

#include <cstdio>

namespace
{
// The usage text promises these three values to scripts, so a change here needs the same change
// there.
constexpr int exitDone = 0;
constexpr int exitCannotWrite = 1;
constexpr int exitBadInput = 2;
constexpr int demoBitsPerSample = 24;

// Writes to stderr so that a message never lands inside a CSV or JSON report on stdout, and hands
// the code back so that a caller can report and leave in one return statement.
int fail (int code, const std::string& message)
{
    std::fprintf (stderr, "tovrin-tune: %s\n", message.c_str());
    return code;
}

int writeDemo (const TuneOptions& options)
{
    const auto& path = options.outputPath;
    // getChildFile returns an absolute path unchanged, so relative and absolute names both work
    // here.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The extension alone picks the format. The manager owns the object behind this pointer, so
    // formats has to live until the writer has been created.
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());

    if (format == nullptr)
        return fail (exitBadInput, "--write-demo needs a file ending in .wav, .aif, .aiff or .flac (got \"" + path + "\")");

    // A file output stream appends to what is there.
    if (file.exists() && ! file.deleteFile())
        return fail (exitCannotWrite, "cannot write " + path + ": the file there cannot be replaced");

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return fail (exitCannotWrite, "cannot write " + path + ": " + stream->getStatus().getErrorMessage().toStdString());

    const auto& demo = options.demo;
    // The writer gets the raw pointer while the unique_ptr still owns the stream: when
    // createWriterFor fails, JUCE leaves the stream to its caller, and the early return below then
    // frees it.
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), demo.sampleRate,
                                                                              static_cast<unsigned int> (demo.numChannels),
                                                                              demoBitsPerSample, {}, 0));
    if (writer == nullptr)
        return fail (exitCannotWrite, "cannot write " + path + ": " + format->getFormatName().toStdString()
                                          + " takes no " + std::to_string (demo.numChannels) + "-channel audio at this rate");

    stream.release(); // the writer owns it now

    const auto samples = demo.render();
    const auto written = writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    writer.reset(); // finishes the file

    if (! written)
        return fail (exitCannotWrite, "cannot write " + path + ": writing the samples failed");

    std::printf ("Wrote %s: %s\n", path.c_str(), demo.describe().c_str());
    return exitDone;
}

int tune (const TuneOptions& options)
{
    AudioInput input;

    if (options.mode == TuneOptions::Mode::demo)
    {
        input = makeBufferInput (options.demo.render(), options.demo.sampleRate, "demo, " + options.demo.describe());
    }
    else
    {
        auto opened = openAudioFile (options.inputPath);
        if (! opened.input)
            return fail (exitBadInput, opened.error);
        input = std::move (*opened.input);

        if (! input.notice.empty())
            std::fprintf (stderr, "tovrin-tune: note: %s\n", input.notice.c_str());
    }

#if ! TOVRIN_TUNE_CAN_RENDER_WINDOW
    if (! options.pngPath.empty())
        return fail (exitBadInput, "--png: this build cannot render the window");
#endif

    // Declared before the driver, which holds on to it by reference, so that it is destroyed after
    // the driver.
    TovrinStrobeAudioProcessor processor;
    TunerDriver driver (processor);
    driver.applySettings (options);
    driver.prepare (input);

    const auto settings = driver.settings();
    const InputInfo info { input.name, input.sampleRate, input.numChannels, input.channelsUsed(),
                           input.seconds(), driver.analysisRate(), driver.hopSize() };

    TuningReport report (options.format, options.summaryOnly, stdout);
    // Hop size over analysis rate is the length of a hop in seconds: 256 / 11025 is about 0.023 s.
    TuningSummary summary (settings, driver.hopSize() / driver.analysisRate());
    report.begin (info, settings);

    // Doubles as the flag that the window has been rendered, which keeps it to one render per run.
    std::optional<double> windowRenderedAt;
    // Starts true so that a run without --png does not end in the write failure below.
    bool windowWritten = true;
    const auto renderWindow = [&] (double atSeconds)
    {
        // Set before the render and whatever its outcome, so a failed write is not tried again at
        // the next hop or at the end.
        windowRenderedAt = atSeconds;
#if TOVRIN_TUNE_CAN_RENDER_WINDOW
        windowWritten = renderEditorPng (processor, juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (options.pngPath)),
                                         options.pngScale, options.pngStringsEditor);
#endif
    };

    const auto onHop = [&] (const TunerDriver::Hop& hop)
    {
        report.hop (hop);
        summary.add (hop);
        // The window's strip of strings, as it would have followed the hops.
        processor.stringReadings.update (hop.snapshot, settings.tuningChoice, settings.strings, driver.hopSize() / driver.analysisRate());

        // Without --at the optional is empty and this stays false for every hop, which leaves the
        // render to the end of the audio.
        const auto wantWindowNow = options.pngAtSeconds && hop.timeSeconds >= *options.pngAtSeconds;
        if (! options.pngPath.empty() && ! windowRenderedAt && wantWindowNow)
            renderWindow (hop.timeSeconds);
    };

    const auto readAll = driver.play (input, onHop);

    // Also covers an --at time that no hop reached, such as 10 s into a 4 s recording.
    if (! options.pngPath.empty() && ! windowRenderedAt)
        renderWindow (driver.secondsPlayed);

    // The report is closed before the failure checks, so that after a read error the output is
    // still complete for the part that was played.
    report.end (summary.result (driver.secondsPlayed));

    if (! windowWritten)
        return fail (exitCannotWrite, "cannot write the window to " + options.pngPath);

    // Only the text format can take a further line; in CSV or JSON it would break the output for
    // whatever parses it.
    if (windowRenderedAt && options.format == TuneOptions::Format::text)
        std::printf ("  window              %s at %.3f s\n", options.pngPath.c_str(), *windowRenderedAt);

    if (! readAll)
        return fail (exitBadInput, "a read error in " + input.name + " after " + std::to_string (driver.secondsPlayed)
                                       + " s; the rest was left out");

    return exitDone;
}
} // namespace

int main (int argc, char* argv[])
{
    const auto parsed = parseTuneOptions (std::vector<std::string> (argv + 1, argv + argc));

    if (! parsed.options)
        return fail (exitBadInput, parsed.error);

    const auto& options = *parsed.options;

    // Help is answered before JUCE starts, so it needs no windowing system.
    if (options.mode == TuneOptions::Mode::help)
    {
        std::fputs (tuneUsage().c_str(), stdout);
        return exitDone;
    }

    // The parameters' timers and the window's components expect JUCE's message thread: this one.
    juce::ScopedJuceInitialiser_GUI juce;

    if (options.mode == TuneOptions::Mode::writeDemo)
        return writeDemo (options);

    return tune (options);
}
