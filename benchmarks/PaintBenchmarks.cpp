// The window's painting, rendered into an image at the window's scale: the whole window with every
// control (as on opening, or when the host repaints it all), and what one display tick asks for
// every 16 ms: the strobe band and the note area, alone and as the window paints them, and those two
// rectangles merely filled with one colour by the renderer's own fill.
#include "ThreadCpuClock.h"

#include "editor/TovrinStrobeAudioProcessorEditor.h"
#include "plugin/TovrinStrobeAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
// A string a few cents sharp with a clear pitch: every band is lit and moving, the read-out full.
TuningSnapshot sharpA2()
{
    TuningSnapshot snapshot;
    snapshot.frequencyHz = 110.2f;
    snapshot.cents = 3.0f;
    snapshot.clarity = 0.98f;
    snapshot.noteNumber = 45;
    snapshot.offsetHz = 0.19f;
    snapshot.valid = true;
    return snapshot;
}

juce::Image imageOf (juce::Rectangle<int> area, float scale)
{
    return { juce::Image::ARGB, juce::roundToInt (static_cast<float> (area.getWidth()) * scale),
             juce::roundToInt (static_cast<float> (area.getHeight()) * scale), true };
}

// What one tick repaints, each alone: the strobe band, and the editor's paint of the note area.
struct OneTick
{
    OneTick (TovrinStrobeAudioProcessorEditor& e, float s)
        : editor (e), scale (s), strobeImage (imageOf (e.getStrobeView().getLocalBounds(), s)), noteImage (imageOf (e.getNoteArea(), s))
    {
    }

    void operator()()
    {
        {
            juce::Graphics g (strobeImage);
            g.addTransform (juce::AffineTransform::scale (scale));
            editor.getStrobeView().paintEntireComponent (g, false);
        }
        {
            const auto noteArea = editor.getNoteArea();
            juce::Graphics g (noteImage);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.setOrigin (-noteArea.getX(), -noteArea.getY());
            g.reduceClipRegion (noteArea);
            editor.paint (g);
        }
    }

    TovrinStrobeAudioProcessorEditor& editor;
    float scale;
    juce::Image strobeImage, noteImage;
};

// The window as it paints a region of itself, through the editor and its children: all of it, or
// what a tick repaints (the strobe band and the note area, the editor's own paint under the strobe
// band as well).
struct WindowRegion
{
    WindowRegion (TovrinStrobeAudioProcessorEditor& e, float s, bool wholeWindow)
        : editor (e), scale (s), image (imageOf (e.getLocalBounds(), s))
    {
        if (wholeWindow)
        {
            region.add (image.getBounds());
            return;
        }
        region.add ((e.getStrobeView().getBounds().toFloat() * s).getSmallestIntegerContainer());
        region.add ((e.getNoteArea().toFloat() * s).getSmallestIntegerContainer());
    }

    void operator()()
    {
        juce::LowLevelGraphicsSoftwareRenderer context (image, {}, region);
        juce::Graphics g (context);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paintEntireComponent (g, false);
    }

    TovrinStrobeAudioProcessorEditor& editor;
    float scale;
    juce::Image image;
    juce::RectangleList<int> region;
};

struct WholeWindow : WindowRegion
{
    WholeWindow (TovrinStrobeAudioProcessorEditor& e, float s)
        : WindowRegion (e, s, true) {}
};

struct TickInTheWindow : WindowRegion
{
    TickInTheWindow (TovrinStrobeAudioProcessorEditor& e, float s)
        : WindowRegion (e, s, false) {}
};

// A tick's two rectangles (the strobe band and the note area) filled with one opaque colour, every
// pixel written once, by the renderer's own fill: what painting them through the renderer alone
// would cost.
struct BareTick : WindowRegion
{
    BareTick (TovrinStrobeAudioProcessorEditor& e, float s)
        : WindowRegion (e, s, false) {}

    void operator()()
    {
        juce::LowLevelGraphicsSoftwareRenderer context (image, {}, region);
        juce::Graphics g (context);
        g.fillAll (juce::Colours::black);
    }
};

// A window settled on the snapshot at the benchmark's scale (its first argument): each iteration
// times one display refresh and one Painting.
template <typename Painting>
void timePainting (benchmark::State& state, const TuningSnapshot& snapshot = sharpA2())
{
    const auto scale = static_cast<float> (state.range (0));
    TovrinStrobeAudioProcessor processor;
    TovrinStrobeAudioProcessorEditor editor (processor);

    // Long enough for silence to darken the strobe band to "no signal".
    for (int i = 0; i < 300; ++i)
        editor.refresh (0.016f, snapshot, false);

    Painting paint (editor, scale);

    for (auto _ : state)
    {
        const auto start = threadCpuSeconds();
        editor.refresh (0.016f, snapshot, false);
        paint();
        state.SetIterationTime (threadCpuSeconds() - start);
    }
}

void paintWholeWindow (benchmark::State& state)
{
    timePainting<WholeWindow> (state);
}

void paintOneTick (benchmark::State& state)
{
    timePainting<OneTick> (state);
}

// The second argument: a sharp A2 (0), or silence long enough for "no signal" (1), when every tick
// paints the same picture again.
void paintTickInTheWindow (benchmark::State& state)
{
    TuningSnapshot silence;
    silence.noteNumber = 45;
    timePainting<TickInTheWindow> (state, state.range (1) != 0 ? silence : sharpA2());
}
void paintBareTick (benchmark::State& state)
{
    timePainting<BareTick> (state);
}
} // namespace

BENCHMARK (paintWholeWindow)->Name ("PaintWholeWindow")->Arg (1)->Arg (2)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (paintOneTick)->Name ("PaintOneTick")->Arg (1)->Arg (2)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (paintBareTick)->Name ("PaintBareTick")->Arg (1)->Arg (2)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (paintTickInTheWindow)->Name ("PaintTickInTheWindow")->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->ArgNames ({ "scale", "silent" })->UseManualTime()->Unit (benchmark::kMicrosecond);
