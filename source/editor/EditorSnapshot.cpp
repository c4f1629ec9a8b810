#include "EditorSnapshot.h"

#include "TovrinStrobeAudioProcessorEditor.h"
#include "plugin/TovrinStrobeAudioProcessor.h"

#include <cmath>

namespace
{
constexpr int refreshTicks = 63; // about one second of 16 ms ticks
} // namespace

bool renderEditorPng (TovrinStrobeAudioProcessor& processor, const juce::File& file, float scale, bool withStringsEditor)
{
    if (! (scale > 0.0f) || ! std::isfinite (scale))
        return false;

    TovrinStrobeAudioProcessorEditor editor (processor);

    // The picture shows the reading as live. A stopped analysis thread publishes nothing during
    // the simulated second, so its latest result is handed over again on every tick, as a
    // running one would hand over each new hop.
    const auto latest = processor.readSnapshot();
    const auto republish = ! processor.isThreadRunning();
    auto nowMs = editor.getLastTickMs();

    for (int i = 0; i < refreshTicks; ++i)
    {
        if (republish)
            processor.snapshots.publish (latest);

        nowMs += TovrinStrobeAudioProcessorEditor::timerIntervalMs;
        editor.tick (nowMs);
    }

    // The strings' editor in its call-out box, laid over the window as a click would open it.
    std::unique_ptr<StringsEditor> strings;
    std::unique_ptr<juce::CallOutBox> box;
    if (withStringsEditor && ! processor.currentStrings().isChromatic())
    {
        strings = std::make_unique<StringsEditor> (processor, processor.tuningChoice());
        box = std::make_unique<juce::CallOutBox> (*strings, editor.getTuningSelector().getBounds(), &editor);
    }

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
    box.reset();

    if (! image.isValid())
        return false;

    // Written beside the target and renamed into place: a failed write leaves whatever was there.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream stream (temporary.getFile());

        if (! stream.openedOk())
            return false;

        juce::PNGImageFormat png;

        if (! png.writeImageToStream (image, stream))
            return false;

        stream.flush();

        if (! stream.getStatus().wasOk())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}
