#pragma once

#include "TunerDriver.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

/** What a whole run comes to. */
struct SummaryResult
{
    enum class Basis
    {
        none,    ///< no cents: the note never had a pitched hop
        steady,  ///< median over the note's steady hops
        settled, ///< never steady: median over its hops once the reading had settled
        pitched, ///< too short to settle: median over all its hops with a pitch
    };

    int hops = 0;
    double secondsAnalysed = 0.0;

    int noteNumber = -1;      ///< the note held longest; -1 when no hop had a pitch
    double heldSeconds = 0.0; ///< its hops with a pitch, in seconds
    std::optional<double> cents;
    Basis basis = Basis::none;
    std::int64_t centsHops = 0;        ///< hops the median was taken over
    double targetHz = 0.0;             ///< the note's exact frequency at the reference and transposition
    std::optional<double> frequencyHz; ///< the frequency the median cents stand for

    std::optional<double> firstNoteSeconds;
    std::optional<double> firstSteadySeconds;

    /** With a tuning: one row per string, from the highest (string 1) down. A string measured in
        a strum has its cents, basis and steady from the strums' hops, otherwise from the hops
        that named it alone. */
    struct StringRow
    {
        int number = 0;        ///< 1 for the highest string
        int targetNote = -1;
        double targetHz = 0.0; ///< with its offset
        double offsetCents = 0.0;
        int hops = 0;          ///< hops with a pitch that named the string alone (not in a strum)
        int takes = 0;         ///< stretches of them, apart by another string, a strum or a pause
        int strumHops = 0;     ///< hops of strums that measured the string
        std::optional<double> cents; ///< median from target plus offset, within the strobe's reach
        Basis basis = Basis::none;
        bool steady = false;
    };
    std::vector<StringRow> strings;
    bool strum = false; ///< some hop was a strum

    static const char* basisName (Basis basis) noexcept;
};

/** Collects the hops of a run in fixed memory, however long the run: per note, histograms of the
    cents at a hundredth of a cent. */
class TuningSummary
{
public:
    TuningSummary (const TunerSettings& settings, double hopSeconds);

    void add (const TunerDriver::Hop& hop);

    SummaryResult result (double secondsAnalysed) const;

    /** After a note is taken, the reading glides to its deviation with the cents time constant;
        four time constants bring it within 2 % of it. */
    static double settleSeconds (float responseMs) noexcept;

private:
    struct CentsHistogram
    {
        std::vector<std::uint32_t> counts;
        std::int64_t total = 0;

        void add (float cents);
        std::optional<double> median() const;
    };

    struct NoteStats
    {
        int pitchedHops = 0;
        double firstSeconds = 0.0;
        std::optional<double> firstSteadySeconds;
        CentsHistogram steady, settled, pitched;
    };

    TunerSettings settings;
    double hopSeconds = 0.0;
    double settleTime = 0.0;
    int hops = 0;
    std::map<int, NoteStats> notes;

    struct StringStats
    {
        int hops = 0;
        int takes = 0;
        CentsHistogram steady, settled, pitched;
        /** Its readings in strums; steady where it held within half a cent as the lamp asks
            (its own reading, whatever the other strings do). */
        int strumHops = 0;
        CentsHistogram strumSteady, strumSettled, strumPitched;
        bool strumSteadyNow = false;
        double strumNearSeconds = 0.0; ///< on end within the steady lamp's cents
        double lastStrumSeconds = 0.0;
    };
    std::array<StringStats, tunings::maxStrings> strings;
    int currentString = -1;
    double currentStringSince = 0.0;
    double lastStringSeconds = 0.0;
    bool inStrum = false;
    bool anyStrum = false;
    double strumSince = 0.0;
    std::optional<double> medianOf (const CentsHistogram* const (&histograms)[3], SummaryResult::Basis& basis) const;
    void addString (const TunerDriver::Hop& hop);
    void addStrum (const TunerDriver::Hop& hop);

    int currentNote = -1;
    double currentNoteSince = 0.0;
    std::optional<double> firstNoteSeconds;
};
