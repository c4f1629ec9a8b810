// The window's painting, rendered into an image at the window's scale: the whole window with every
// control (as on opening, or when the host repaints it all), and what one display tick asks for
// every 16 ms: the strobe band and the note area, alone and as the window paints them.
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

// A window settled on a sharp A2 at the benchmark's scale (its first argument): each iteration
// times one display refresh and the painting that makePaint (editor, scale) returns.
template <typename MakePaint>
void timePainting (benchmark::State& state, MakePaint&& makePaint)
{
    const auto scale = static_cast<float> (state.range (0));
    TovrinStrobeAudioProcessor processor;
    TovrinStrobeAudioProcessorEditor editor (processor);
    const auto snapshot = sharpA2();

    for (int i = 0; i < 60; ++i)
        editor.refresh (0.016f, snapshot, false);

    auto paint = makePaint (editor, scale);

    for (auto _ : state)
    {
        const auto start = threadCpuSeconds();
        editor.refresh (0.016f, snapshot, false);
        paint();
        state.SetIterationTime (threadCpuSeconds() - start);
    }
}

juce::Image imageOf (juce::Rectangle<int> area, float scale)
{
    return { juce::Image::ARGB, juce::roundToInt (static_cast<float> (area.getWidth()) * scale),
             juce::roundToInt (static_cast<float> (area.getHeight()) * scale), true };
}

void paintWholeWindow (benchmark::State& state)
{
    timePainting (state, [] (TovrinStrobeAudioProcessorEditor& editor, float scale)
                  {
                      return [&editor, scale, image = imageOf (editor.getLocalBounds(), scale)]
                      {
                          juce::Graphics g (image);
                          g.addTransform (juce::AffineTransform::scale (scale));
                          editor.paintEntireComponent (g, false);
                      };
                  });
}

void paintOneTick (benchmark::State& state)
{
    timePainting (state, [] (TovrinStrobeAudioProcessorEditor& editor, float scale)
                  {
                      auto& strobe = editor.getStrobeView();
                      const auto noteArea = editor.getNoteArea();
                      return [&editor, &strobe, noteArea, scale, strobeImage = imageOf (strobe.getLocalBounds(), scale),
                              noteImage = imageOf (noteArea, scale)]
                      {
                          {
                              juce::Graphics g (strobeImage);
                              g.addTransform (juce::AffineTransform::scale (scale));
                              strobe.paintEntireComponent (g, false);
                          }
                          {
                              juce::Graphics g (noteImage);
                              g.addTransform (juce::AffineTransform::scale (scale));
                              g.setOrigin (-noteArea.getX(), -noteArea.getY());
                              g.reduceClipRegion (noteArea);
                              editor.paint (g);
                          }
                      };
                  });
}

// A display tick as the window paints it: the strobe band and the note area as one repaint region,
// drawn through the whole component tree (the editor's own paint under the strobe band as well).
void paintTickInTheWindow (benchmark::State& state)
{
    timePainting (state, [] (TovrinStrobeAudioProcessorEditor& editor, float scale)
                  {
                      juce::RectangleList<int> region;
                      region.add ((editor.getStrobeView().getBounds().toFloat() * scale).getSmallestIntegerContainer());
                      region.add ((editor.getNoteArea().toFloat() * scale).getSmallestIntegerContainer());

                      return [&editor, scale, region, image = imageOf (editor.getLocalBounds(), scale)]
                      {
                          juce::LowLevelGraphicsSoftwareRenderer context (image, {}, region);
                          juce::Graphics g (context);
                          g.addTransform (juce::AffineTransform::scale (scale));
                          editor.paintEntireComponent (g, true);
                      };
                  });
}
} // namespace

BENCHMARK (paintWholeWindow)->Name ("PaintWholeWindow")->Arg (1)->Arg (2)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (paintOneTick)->Name ("PaintOneTick")->Arg (1)->Arg (2)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (paintTickInTheWindow)->Name ("PaintTickInTheWindow")->Arg (1)->Arg (2)->UseManualTime()->Unit (benchmark::kMicrosecond);
