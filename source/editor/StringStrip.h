#pragma once

#include "analysis/TuningSnapshot.h"
#include "analysis/Tunings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/** The last settled reading of each string of a tuning, as the strip shows it: a string counts as
    read once it has been named for settleSeconds on end. While a strum rings, each string's live
    reading instead, from the snapshot; once the strum has rung for settleSeconds, the median of
    each measured string's latest strum readings is its settled reading too, so that the strip
    keeps the strum's readings when it ends. Plain state, driven tick by tick. */
struct StringReadings
{
    enum class State
    {
        notPlayed,
        flat,
        inTune, ///< within half a cent of its target
        sharp,
    };

    struct Reading
    {
        State state = State::notPlayed;
        float cents = 0.0f;     ///< from target plus offset; at the end of the range when beyond reach
        int semitonesAway = 0;
    };

    static constexpr double settleSeconds = 0.4;
    /** A string's reading is the median of its latest this many settled readings, so that the
        end of a take (the string dying away, the next one's attack) hardly moves it. */
    static constexpr int medianLength = 24;
    static constexpr float inTuneCents = 0.5f;

    std::array<Reading, tunings::maxStrings> readings {};
    /** The tuning choice and string set the readings belong to: another forgets them. */
    int tuningChoice = -1;
    tunings::StringSet strings;
    int currentString = -1;
    double secondsOnString = 0.0;
    std::array<float, medianLength> recent {};
    int recentCount = 0;
    int recentPos = 0;

    /** A strum rings: the strip shows strumReadings, each string live, notPlayed where the
        snapshot has no reading of it. */
    bool strum = false;
    std::array<Reading, tunings::maxStrings> strumReadings {};
    double secondsInStrum = 0.0;
    /** Per string, its latest readings of this strum once it has settled. */
    std::array<std::array<float, medianLength>, tunings::maxStrings> strumRecent {};
    std::array<int, tunings::maxStrings> strumRecentCount {};
    std::array<int, tunings::maxStrings> strumRecentPos {};

    /** One display tick of dtSeconds with its snapshot, in the given tuning. */
    void update (const TuningSnapshot& snapshot, int choice, const tunings::StringSet& set, double dtSeconds) noexcept;

    /** What the strip shows of a string (0 for the lowest): its live reading in a strum, its last
        settled reading otherwise. */
    const Reading& shown (int index) const noexcept
    {
        const auto i = static_cast<size_t> (index);
        return strum ? strumReadings[i] : readings[i];
    }

    /** A reading of these cents within the strobe's reach (semitonesAway 0), or beyond it. */
    static Reading readingOf (float cents, int semitonesAway) noexcept;

private:
    void updateStrum (const TuningSnapshot& snapshot, double dtSeconds) noexcept;
};

/** The tuning's strings at a glance: a row per string from the highest (string 1) at the top, each
    with its number, its target note, a lamp and its last settled reading (in a strum, its live
    reading, or a dash where the strum has none); the string being played lit (in a strum, the
    one furthest out of tune), the string held for restringing framed. A click on a row holds that string, or
    lets it go. */
class StringStrip : public juce::Component
{
public:
    static constexpr int rowHeight = 18;

    StringStrip();

    /** What to show: the strings, their readings, the string lit (or -1), the note names. */
    void show (const StringReadings& readings, int litString, bool flats);

    /** Called with the index (0 for the lowest string) of a row clicked. */
    std::function<void (int)> onStringClicked;

    /** The row of a string, in this component's coordinates. */
    juce::Rectangle<int> rowBounds (int stringIndex) const noexcept;

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    StringReadings shown;
    int lit = -1;
    bool useFlats = false;
};
