/*
 * Keeps a reading for each string of a tuning and draws the strings as rows that can be clicked.
 * On each tick update takes a snapshot and feeds either the one string it names or, through
 * updateStrum, the strings it measured. Both paths smooth the cents with a median over a ring and
 * classify the result with readingOf. The strip works on its own copy of that state, taken in
 * show, so painting and clicks follow what was last shown, not what update has done since.
 */
#include "StringStrip.h"

#include "TovrinStrobeAudioProcessorEditor.h"
#include "lookandfeel/Fonts.h"
#include "lookandfeel/Palette.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The middle of the first count values of a ring, sorted in a copy. */
template <size_t length>
float medianOf (const std::array<float, length>& values, int count) noexcept
{
    std::array<float, length> sorted {};
    std::copy_n (values.begin(), count, sorted.begin());
    std::sort (sorted.begin(), sorted.begin() + count);
    // An even count gives the upper of the two middle values: four values give sorted[2]. Callers
    // store a value first, so count is at least 1.
    return sorted[static_cast<size_t> (count / 2)];
}
} // namespace

// Semitones outrank cents: -2 semitones with +50 cents is flat, and only a reading with no
// semitones can be in tune. The limit is inclusive, so exactly 0.5 cents either way is in tune.
StringReadings::Reading StringReadings::readingOf (float cents, int semitonesAway) noexcept
{
    Reading r;
    r.cents = cents;
    r.semitonesAway = semitonesAway;
    const auto away = semitonesAway != 0 ? static_cast<float> (semitonesAway) : cents;
    r.state = semitonesAway == 0 && std::abs (cents) <= inTuneCents ? State::inTune : (away < 0.0f ? State::flat : State::sharp);
    return r;
}

void StringReadings::update (const TuningSnapshot& s, int choice, const tunings::StringSet& set, double dt) noexcept
{
    // The held string is not compared, so holding or releasing one keeps the readings.
    const auto sameStrings = set.numStrings == strings.numStrings && set.notes == strings.notes;
    if (choice != tuningChoice || ! sameStrings)
    {
        // The ring for single strings needs no clearing here: with currentString at -1, the next
        // string named restarts it.
        readings = {};
        tuningChoice = choice;
        currentString = -1;
        secondsOnString = 0.0;
        strum = false;
    }
    // Copied even when the strings are the same, since the held string may have changed.
    strings = set;

    if (s.strum && s.valid && ! set.isChromatic())
    {
        updateStrum (s, dt);
        // The single string that rings on after the strum settles afresh.
        currentString = -1;
        secondsOnString = 0.0;
        return;
    }
    strum = false;

    // Only the settling starts over here; the settled readings stay on show.
    if (! s.valid || s.stringIndex < 0 || s.stringIndex >= set.numStrings)
    {
        // A pause: the next take settles afresh.
        currentString = -1;
        secondsOnString = 0.0;
        return;
    }

    // The tick that first names a string only starts its clock; its cents are dropped.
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

    // Once full, the ring overwrites its oldest value. Order does not matter to a median, so the
    // first recentCount slots are enough. Only the cents are smoothed; the semitones come from the
    // latest snapshot.
    recent[static_cast<size_t> (recentPos)] = s.cents;
    recentPos = (recentPos + 1) % medianLength;
    recentCount = std::min (recentCount + 1, medianLength);
    readings[static_cast<size_t> (s.stringIndex)] = readingOf (medianOf (recent, recentCount), s.semitonesAway);
}

void StringReadings::updateStrum (const TuningSnapshot& s, double dt) noexcept
{
    if (! strum)
    {
        // A new strum: its readings alone make the settled ones.
        strum = true;
        secondsInStrum = 0.0;
        // The old cents can stay in strumRecent: with the counts at zero, medianOf reads only
        // slots written since.
        strumRecentCount = {};
        strumRecentPos = {};
    }
    else
    {
        secondsInStrum += dt;
    }

    const auto settled = secondsInStrum >= settleSeconds;

    for (int i = 0; i < tunings::maxStrings; ++i)
    {
        const auto index = static_cast<size_t> (i);
        const auto cents = s.stringCents[index];

        // Clears the live reading alone. The string's ring and settled reading survive a gap
        // within the strum.
        if (i >= strings.numStrings || ! s.isStringMeasured (i) || ! std::isfinite (cents))
        {
            strumReadings[index] = {};
            continue;
        }

        strumReadings[index] = readingOf (cents, 0);

        if (! settled)
            continue;

        auto& ring = strumRecent[index];
        auto& pos = strumRecentPos[index];
        auto& count = strumRecentCount[index];
        ring[static_cast<size_t> (pos)] = cents;
        pos = (pos + 1) % medianLength;
        count = std::min (count + 1, medianLength);
        // Written to readings as well as shown live, so this value remains once strum turns false.
        readings[index] = readingOf (medianOf (ring, count), 0);
    }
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

    // Rows shrink when the strip is too low for them, and are otherwise centred as a block. At
    // height 120 with six strings, rowH is 18 and top is 6, so string 0 lies in row 5 at y = 96.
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
        const auto& reading = shown.shown (i);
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

        // Each column is cut from the left of r in turn, so the order of these calls sets the
        // layout; the value gets what remains.
        auto r = row.reduced (4, 0);

        // The lamp: hollow until the string is read (or while the strum does not reach it), lime in
        // tune, text-coloured off it.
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

        // A string the strum does not reach has a dash: it is not in tune, it is not measured.
        juce::String value = shown.strum ? juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93")) : juce::String();
        if (reading.state != StringReadings::State::notPlayed)
        {
            // The sign of the tenths shown: a reading that rounds to nought has neither.
            const auto tenths = std::round (reading.cents * 10.0f) / 10.0f;
            // -0.04 cents rounds to negative zero, which equals 0.0f and is replaced by it, so no
            // minus is printed. Negative numbers bring their own sign; only the plus is added.
            value = reading.semitonesAway != 0 ? juce::String (reading.semitonesAway > 0 ? "+" : "") + juce::String (reading.semitonesAway) + " st"
                                               : juce::String (tenths > 0.0f ? "+" : "") + juce::String (juce::exactlyEqual (tenths, 0.0f) ? 0.0f : tenths, 1)
                                                     + juce::String (juce::CharPointer_UTF8 ("\xc2\xa2"));
        }
        g.setColour (reading.state == StringReadings::State::inTune ? Palette::accent : Palette::textDim);
        g.drawText (value, r, juce::Justification::centredRight, false);
    }
}

void StringStrip::mouseUp (const juce::MouseEvent& e)
{
    // The release that ends a drag is not a click and must not change the held string.
    if (! e.mouseWasClicked())
        return;

    for (int i = 0; i < shown.strings.numStrings; ++i)
        if (rowBounds (i).contains (e.getPosition()))
        {
            // Calling an empty std::function would throw, so the strip also works with no handler
            // set.
            if (onStringClicked)
                onStringClicked (i);
            return;
        }
}
