#include "StringStrip.h"

#include "TovrinStrobeAudioProcessorEditor.h"
#include "lookandfeel/Fonts.h"
#include "lookandfeel/Palette.h"

#include <algorithm>
#include <cmath>

void StringReadings::update (const TuningSnapshot& s, int choice, const tunings::StringSet& set, double dt) noexcept
{
    const auto sameStrings = set.numStrings == strings.numStrings && set.notes == strings.notes;
    if (choice != tuningChoice || ! sameStrings)
    {
        readings = {};
        tuningChoice = choice;
        currentString = -1;
        secondsOnString = 0.0;
    }
    strings = set;

    if (! s.valid || s.stringIndex < 0 || s.stringIndex >= set.numStrings)
    {
        // A pause: the next take settles afresh.
        currentString = -1;
        secondsOnString = 0.0;
        return;
    }

    if (s.stringIndex != currentString)
    {
        currentString = s.stringIndex;
        secondsOnString = 0.0;
        recentCount = recentPos = 0;
        return;
    }

    secondsOnString += dt;
    if (secondsOnString < settleSeconds)
    {
        recentCount = recentPos = 0;
        return;
    }

    recent[static_cast<size_t> (recentPos)] = s.cents;
    recentPos = (recentPos + 1) % medianLength;
    recentCount = std::min (recentCount + 1, medianLength);
    std::array<float, medianLength> sorted {};
    std::copy_n (recent.begin(), recentCount, sorted.begin());
    std::sort (sorted.begin(), sorted.begin() + recentCount);
    const auto median = sorted[static_cast<size_t> (recentCount / 2)];

    auto& r = readings[static_cast<size_t> (s.stringIndex)];
    r.cents = median;
    r.semitonesAway = s.semitonesAway;
    const auto away = s.semitonesAway != 0 ? static_cast<float> (s.semitonesAway) : median;
    r.state = s.semitonesAway == 0 && std::abs (median) <= inTuneCents ? State::inTune : (away < 0.0f ? State::flat : State::sharp);
}

StringStrip::StringStrip()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void StringStrip::show (const StringReadings& readings, int litString, bool flats)
{
    shown = readings;
    lit = litString;
    useFlats = flats;
    repaint();
}

juce::Rectangle<int> StringStrip::rowBounds (int stringIndex) const noexcept
{
    const auto n = shown.strings.numStrings;
    if (stringIndex < 0 || stringIndex >= n)
        return {};

    const auto rowH = std::min (rowHeight, getHeight() / std::max (n, 1));
    const auto top = (getHeight() - rowH * n) / 2;
    // String 1, the highest, at the top.
    const auto row = n - 1 - stringIndex;
    return { 0, top + row * rowH, getWidth(), rowH };
}

void StringStrip::paint (juce::Graphics& g)
{
    using namespace tovrin;

    const auto n = shown.strings.numStrings;
    const auto held = shown.strings.heldString;

    for (int i = 0; i < n; ++i)
    {
        const auto row = rowBounds (i);
        const auto& reading = shown.readings[static_cast<size_t> (i)];
        const auto isLit = i == lit;

        if (isLit)
        {
            g.setColour (Palette::face);
            g.fillRoundedRectangle (row.toFloat().reduced (0.5f), 3.0f);
        }
        if (i == held)
        {
            g.setColour (Palette::violet);
            g.drawRoundedRectangle (row.toFloat().reduced (0.5f), 3.0f, 1.0f);
        }

        auto r = row.reduced (4, 0);

        // The lamp: dim until the string is read, lime in tune, text-coloured off it.
        const auto lamp = r.removeFromLeft (8).withSizeKeepingCentre (8, 8).toFloat();
        switch (reading.state)
        {
            case StringReadings::State::notPlayed:
                g.setColour (Palette::outline);
                g.drawEllipse (lamp.reduced (0.5f), 1.0f);
                break;
            case StringReadings::State::inTune:
                g.setColour (Palette::accent);
                g.fillEllipse (lamp);
                break;
            case StringReadings::State::flat:
            case StringReadings::State::sharp:
                g.setColour (Palette::textDim);
                g.fillEllipse (lamp);
                break;
        }
        r.removeFromLeft (6);

        g.setFont (sansFont (12.0f, isLit));
        g.setColour (isLit ? Palette::text : Palette::textDim);
        g.drawText (juce::String (n - i), r.removeFromLeft (12), juce::Justification::centredRight, false);
        r.removeFromLeft (6);

        const auto note = shown.strings.notes[static_cast<size_t> (i)];
        g.setColour (isLit ? Palette::accent : Palette::text);
        g.drawText (TovrinStrobeAudioProcessorEditor::noteName (note, useFlats)
                        + juce::String (TovrinStrobeAudioProcessorEditor::noteOctave (note)),
                    r.removeFromLeft (32), juce::Justification::centredLeft, false);

        juce::String value;
        if (reading.state != StringReadings::State::notPlayed)
            value = reading.semitonesAway != 0 ? juce::String (reading.semitonesAway > 0 ? "+" : "") + juce::String (reading.semitonesAway) + " st"
                                               : juce::String (reading.cents > 0.0f ? "+" : "") + juce::String (reading.cents, 1) + juce::String (juce::CharPointer_UTF8 ("\xc2\xa2"));
        g.setColour (reading.state == StringReadings::State::inTune ? Palette::accent : Palette::textDim);
        g.drawText (value, r, juce::Justification::centredRight, false);
    }
}

void StringStrip::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mouseWasClicked())
        return;

    for (int i = 0; i < shown.strings.numStrings; ++i)
        if (rowBounds (i).contains (e.getPosition()))
        {
            if (onStringClicked)
                onStringClicked (i);
            return;
        }
}
