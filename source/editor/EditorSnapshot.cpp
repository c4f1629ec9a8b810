#include "EditorSnapshot.h"

#include "TovrinStrobeAudioProcessorEditor.h"

#include <cmath>

namespace
{
constexpr int refreshTicks = 63; // about one second of 16 ms ticks
} // namespace

bool renderEditorPng (TovrinStrobeAudioProcessor& processor, const juce::File& file, float scale)
{
    if (! (scale > 0.0f) || ! std::isfinite (scale))
        return false;

    TovrinStrobeAudioProcessorEditor editor (processor);

    auto nowMs = editor.getLastTickMs();

    for (int i = 0; i < refreshTicks; ++i)
    {
        nowMs += TovrinStrobeAudioProcessorEditor::timerIntervalMs;
        editor.tick (nowMs);
    }

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);

    if (! image.isValid())
        return false;

    if (file.exists() && ! file.deleteFile())
        return false;

    juce::FileOutputStream stream (file);

    if (! stream.openedOk())
        return false;

    juce::PNGImageFormat png;

    if (! png.writeImageToStream (image, stream))
        return false;

    stream.flush();
    return stream.getStatus().wasOk();
}
