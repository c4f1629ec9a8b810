/*
 * Collects the hops of a run and reduces them to one reading for the note held longest and one for
 * each string of the tuning. Each hop passes through add(), which first updates the strings, by
 * way of addStrum() or as a single string, and then the notes. Cents go into histograms of three
 * grades, and result() takes the median of the best grade that has any readings. Hops must arrive
 * in time order, because takes, settling and steadiness are judged against the times of earlier
 * hops.
 */
#include "TuningSummary.h"

#include "analysis/StrobeTracker.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Readings beyond this are counted in the outermost bins.
constexpr float maxCents = 50.0f;
constexpr int binsPerCent = 100;
// 50 cents either way at 100 bins per cent make 10001 bins; the extra one gives +50 a bin of its
// own.
constexpr int numBins = 2 * static_cast<int> (maxCents) * binsPerCent + 1;
// An exponential glide has less than 2 % of its step left after four time constants.
constexpr int settleTimeConstants = 4;
constexpr double centsPerOctave = 1200.0;

// The reading's cents time constant: the response time, within these bounds.
constexpr float shortestCentsTimeConstant = 0.03f;
constexpr float longestCentsTimeConstant = 0.5f;
} // namespace

// These words go into the CSV and JSON output, so changing one changes what readers of those files
// see.
const char* SummaryResult::basisName (Basis basis) noexcept
{
    switch (basis)
    {
        case Basis::steady:
            return "steady";
        case Basis::settled:
            return "settled";
        case Basis::pitched:
            return "pitched";
        case Basis::none:
            break;
    }

    return "none";
}

void TuningSummary::CentsHistogram::add (float cents)
{
    // A NaN must be stopped here: it would pass through the clamp and give a meaningless bin
    // index.
    if (! std::isfinite (cents))
        return;

    // The bins are allocated with the first reading, so counts may be empty as long as total is 0.
    if (counts.empty())
        counts.assign (static_cast<size_t> (numBins), 0);

    // Shifts the range to start at 0 and rounds to the nearest hundredth: -12.34 goes to bin 3766,
    // and 60 is held at 50 and goes to bin 10000.
    const auto bin = std::lround ((std::clamp (cents, -maxCents, maxCents) + maxCents) * binsPerCent);
    ++counts[static_cast<size_t> (bin)];
    ++total;
}

std::optional<double> TuningSummary::CentsHistogram::median() const
{
    if (total == 0)
        return std::nullopt;

    // The middle element, or the mean of the two middle elements.
    const auto lowRank = (total - 1) / 2;
    // Ranks count from 0: five readings give rank 2 twice, four give ranks 1 and 2.
    const auto highRank = total / 2;
    std::optional<int> lowBin, highBin;
    std::int64_t seen = 0;

    // Both bins are found before the loop ends, because the running count reaches total, which is
    // greater than either rank.
    for (int bin = 0; bin < numBins && ! highBin; ++bin)
    {
        seen += counts[static_cast<size_t> (bin)];
        if (! lowBin && seen > lowRank)
            lowBin = bin;
        if (seen > highRank)
            highBin = bin;
    }

    // Undoes the shift made in add(): bin 3766 is -12.34 cents again.
    const auto centsOf = [] (int bin)
    { return static_cast<double> (bin) / binsPerCent - maxCents; };
    return 0.5 * (centsOf (*lowBin) + centsOf (*highBin));
}

double TuningSummary::settleSeconds (float responseMs) noexcept
{
    // A response of 500 ms gives 2 s to settle, one of 10 ms is raised to 0.03 s and gives 0.12 s,
    // and a longer one than 500 ms still gives 2 s.
    const auto timeConstant = std::clamp (responseMs / 1000.0f, shortestCentsTimeConstant, longestCentsTimeConstant);
    return settleTimeConstants * static_cast<double> (timeConstant);
}

TuningSummary::TuningSummary (const TunerSettings& s, double secondsPerHop)
    : settings (s), hopSeconds (secondsPerHop), settleTime (settleSeconds (s.responseMs))
{
}

void TuningSummary::addStrum (const TunerDriver::Hop& hop)
{
    const auto& s = hop.snapshot;
    // inStrum still describes the previous hop here, so the start time is taken at the first hop
    // of an unbroken strum.
    if (! inStrum)
        strumSince = hop.timeSeconds;
    anyStrum = true;

    for (int i = 0; i < settings.strings.numStrings; ++i)
    {
        const auto cents = s.stringCents[static_cast<size_t> (i)];
        if (! s.isStringMeasured (i) || ! std::isfinite (cents))
            continue;

        auto& stats = strings[static_cast<size_t> (i)];
        // Steady as the strobe's lamp: within its cents for its hold time on end, until beyond
        // its leaving cents; a hop without the string's reading starts the hold afresh.
        const auto onEnd = inStrum && stats.strumHops > 0 && stats.lastStrumSeconds >= hop.timeSeconds - 1.5 * hopSeconds;
        // The hold goes on only if this string was measured in the hop just before, within the
        // same strum. The margin of one and a half hops accepts that hop despite rounding and
        // rejects one two hops back.
        if (! onEnd)
            stats.strumSteadyNow = false;
        // The first near hop starts at 0 and each following one adds a hop's length, so with hops
        // of 0.05 s the fifth in a row stands at about 0.2 s.
        if (std::abs (cents) <= StrobeTracker::steadyEnterCents)
            stats.strumNearSeconds = onEnd ? stats.strumNearSeconds + hopSeconds : 0.0;
        else
            stats.strumNearSeconds = 0.0;
        // Between the entering and leaving limits neither branch applies and the state stays as it
        // was, so a reading near the limit does not flicker.
        if (stats.strumNearSeconds >= StrobeTracker::steadyHoldMs / 1000.0)
            stats.strumSteadyNow = true;
        else if (std::abs (cents) > StrobeTracker::steadyLeaveCents)
            stats.strumSteadyNow = false;
        stats.lastStrumSeconds = hop.timeSeconds;

        ++stats.strumHops;
        stats.strumPitched.add (cents);
        // Settling is timed from the start of the strum, not from this string's first reading in
        // it.
        if (hop.timeSeconds - strumSince >= settleTime)
            stats.strumSettled.add (cents);
        if (stats.strumSteadyNow)
            stats.strumSteady.add (cents);
    }

    // The string that rings on after the strum is a take of its own.
    currentString = -1;
}

void TuningSummary::addString (const TunerDriver::Hop& hop)
{
    const auto& s = hop.snapshot;
    const auto strumHop = ! settings.strings.isChromatic() && s.valid && s.strum;
    if (strumHop)
        addStrum (hop);
    // Set after addStrum(), which needs the previous hop's value to recognise a new strum.
    inStrum = strumHop;

    // The upper bound on the index also keeps the access to strings below within the tuning.
    if (strumHop || settings.strings.isChromatic() || ! s.valid || s.stringIndex < 0 || s.stringIndex >= settings.strings.numStrings)
        return;

    // A take ends with another string, or with a pause of half a second.
    constexpr double pauseSeconds = 0.5;
    auto& stats = strings[static_cast<size_t> (s.stringIndex)];
    // The pause is measured from the string's last hop, not from the take's start: hops at 1.0 s
    // and 1.4 s are one take, and another at 2.0 s begins a second.
    if (s.stringIndex != currentString || hop.timeSeconds - lastStringSeconds > pauseSeconds)
    {
        currentString = s.stringIndex;
        currentStringSince = hop.timeSeconds;
        ++stats.takes;
    }
    lastStringSeconds = hop.timeSeconds;
    ++stats.hops;

    // Such a hop counts towards the string's hops and takes, but its cents are no reading of that
    // string.
    if (s.semitonesAway != 0)
        return;

    stats.pitched.add (s.cents);
    if (hop.timeSeconds - currentStringSince >= settleTime)
        stats.settled.add (s.cents);
    if (s.steady)
        stats.steady.add (s.cents);
}

void TuningSummary::add (const TunerDriver::Hop& hop)
{
    ++hops;
    // Comes before the test for a note, so string statistics do not depend on a note number.
    addString (hop);
    const auto& s = hop.snapshot;

    if (! s.valid || s.noteNumber < 0)
        return;

    if (! firstNoteSeconds)
        firstNoteSeconds = hop.timeSeconds;

    // A new note restarts the reading's glide.
    if (s.noteNumber != currentNote)
    {
        // Hops without a pitch return above and leave this alone, so the same note after a pause
        // does not start settling again.
        currentNote = s.noteNumber;
        currentNoteSince = hop.timeSeconds;
    }

    auto [entry, isNew] = notes.try_emplace (s.noteNumber);
    auto& stats = entry->second;

    if (isNew)
        stats.firstSeconds = hop.timeSeconds;

    // Counts even when the cents prove unusable below, so a note can be the longest held and still
    // have no median.
    ++stats.pitchedHops;

    // In a tuning the reading is measured from the string's target: here it counts from the note
    // of the scale, as without one. Beyond the strobe's reach of the string there is no reading.
    auto cents = s.cents;
    // Adds the distance from the note to the string's target: 2 cents above a target that is
    // itself 10 cents sharp of the note counts as +12. The NaN for a distant string is dropped by
    // the histograms.
    if (s.stringIndex >= 0)
    {
        const auto noteHz = tunings::targetHz (s.noteNumber, 0.0, settings.a4RefHz, settings.transpose);
        cents = s.semitonesAway == 0 ? static_cast<float> (s.cents + centsPerOctave * std::log2 (s.targetHz / noteHz))
                                     : std::numeric_limits<float>::quiet_NaN();
    }

    stats.pitched.add (cents);

    if (hop.timeSeconds - currentNoteSince >= settleTime)
        stats.settled.add (cents);

    if (s.steady)
    {
        stats.steady.add (cents);
        if (! stats.firstSteadySeconds)
            stats.firstSteadySeconds = hop.timeSeconds;
    }
}

// Taking the array by reference fixes its length at three and lets callers pass a braced list,
// which must run from steady to pitched to match the bases. The basis is set on each path, to none
// when there is no median.
std::optional<double> TuningSummary::medianOf (const CentsHistogram* const (&histograms)[3], SummaryResult::Basis& basis) const
{
    // Steady hops, else those after the reading settled, else any with a pitch.
    const SummaryResult::Basis bases[] = { SummaryResult::Basis::steady, SummaryResult::Basis::settled, SummaryResult::Basis::pitched };
    for (int i = 0; i < 3; ++i)
    {
        if (histograms[i]->total > 0)
        {
            basis = bases[i];
            return histograms[i]->median();
        }
    }

    basis = SummaryResult::Basis::none;
    return std::nullopt;
}

SummaryResult TuningSummary::result (double secondsAnalysed) const
{
    SummaryResult r;
    r.hops = hops;
    r.secondsAnalysed = secondsAnalysed;
    r.firstNoteSeconds = firstNoteSeconds;

    // The note with the most pitched hops; on a tie, the one that came first.
    const NoteStats* held = nullptr;
    // held and the note number change together, so the name always belongs to the statistics used
    // below.
    for (const auto& [note, stats] : notes)
    {
        if (held == nullptr || stats.pitchedHops > held->pitchedHops
            || (stats.pitchedHops == held->pitchedHops && stats.firstSeconds < held->firstSeconds))
        {
            held = &stats;
            r.noteNumber = note;
        }
    }

    // Runs down from the highest index, so the rows begin with string 1.
    for (int i = settings.strings.numStrings - 1; i >= 0; --i)
    {
        const auto index = static_cast<size_t> (i);
        const auto& stats = strings[index];
        SummaryResult::StringRow row;
        row.number = settings.strings.numStrings - i;
        row.targetNote = settings.strings.notes[index];
        row.offsetCents = settings.strings.offsetsCents[index];
        row.targetHz = tunings::targetHz (row.targetNote, row.offsetCents, settings.a4RefHz, settings.transpose);
        row.hops = stats.hops;
        row.takes = stats.takes;
        row.strumHops = stats.strumHops;
        // Once a string was measured in a strum, its strum readings replace those played alone,
        // even if only the latter were steady.
        if (stats.strumHops > 0)
        {
            row.steady = stats.strumSteady.total > 0;
            row.cents = medianOf ({ &stats.strumSteady, &stats.strumSettled, &stats.strumPitched }, row.basis);
        }
        else
        {
            row.steady = stats.steady.total > 0;
            row.cents = medianOf ({ &stats.steady, &stats.settled, &stats.pitched }, row.basis);
        }
        r.strings.push_back (row);
    }
    r.strum = anyStrum;

    // Without a note the string rows and totals are still returned, and the note's fields keep
    // their defaults.
    if (held == nullptr)
        return r;

    // The hops need not be in one stretch: 50 hops of 0.04 s spread over the run make 2 s.
    r.heldSeconds = held->pitchedHops * hopSeconds;
    // Steady only counts for the note the summary names.
    r.firstSteadySeconds = held->firstSteadySeconds;
    r.targetHz = tunings::targetHz (r.noteNumber, 0.0, settings.a4RefHz, settings.transpose);

    r.cents = medianOf ({ &held->steady, &held->settled, &held->pitched }, r.basis);
    if (r.cents)
    {
        // This is the number of finite readings behind the median, which can be smaller than the
        // note's pitched hops.
        r.centsHops = (r.basis == SummaryResult::Basis::steady ? held->steady
                       : r.basis == SummaryResult::Basis::settled ? held->settled
                                                                   : held->pitched).total;
        // Turns the cents back into a frequency: +10 cents on 440 Hz is about 442.55 Hz.
        r.frequencyHz = r.targetHz * std::pow (2.0, *r.cents / centsPerOctave);
    }

    return r;
}
