#include "TuningSummary.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float maxCents = 50.0f;
constexpr int binsPerCent = 100;
constexpr int numBins = 2 * static_cast<int> (maxCents) * binsPerCent + 1;
constexpr int settleTimeConstants = 4;
constexpr int a4NoteNumber = 69;
constexpr double semitonesPerOctave = 12.0;
constexpr double centsPerOctave = 1200.0;

// The reading's cents time constant: the response time, within these bounds.
constexpr float shortestCentsTimeConstant = 0.03f;
constexpr float longestCentsTimeConstant = 0.5f;
} // namespace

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
    if (! std::isfinite (cents))
        return;

    if (counts.empty())
        counts.assign (static_cast<size_t> (numBins), 0);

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
    const auto highRank = total / 2;
    std::optional<int> lowBin, highBin;
    std::int64_t seen = 0;

    for (int bin = 0; bin < numBins && ! highBin; ++bin)
    {
        seen += counts[static_cast<size_t> (bin)];
        if (! lowBin && seen > lowRank)
            lowBin = bin;
        if (seen > highRank)
            highBin = bin;
    }

    const auto centsOf = [] (int bin)
    { return static_cast<double> (bin) / binsPerCent - maxCents; };
    return 0.5 * (centsOf (*lowBin) + centsOf (*highBin));
}

double TuningSummary::settleSeconds (float responseMs) noexcept
{
    const auto timeConstant = std::clamp (responseMs / 1000.0f, shortestCentsTimeConstant, longestCentsTimeConstant);
    return settleTimeConstants * static_cast<double> (timeConstant);
}

TuningSummary::TuningSummary (const TunerSettings& s, double secondsPerHop)
    : settings (s), hopSeconds (secondsPerHop), settleTime (settleSeconds (s.responseMs))
{
}

void TuningSummary::add (const TunerDriver::Hop& hop)
{
    ++hops;
    const auto& s = hop.snapshot;

    if (! s.valid || s.noteNumber < 0)
        return;

    if (! firstNoteSeconds)
        firstNoteSeconds = hop.timeSeconds;

    // A new note restarts the reading's glide.
    if (s.noteNumber != currentNote)
    {
        currentNote = s.noteNumber;
        currentNoteSince = hop.timeSeconds;
    }

    auto [entry, isNew] = notes.try_emplace (s.noteNumber);
    auto& stats = entry->second;

    if (isNew)
        stats.firstSeconds = hop.timeSeconds;

    ++stats.pitchedHops;
    stats.pitched.add (s.cents);

    if (hop.timeSeconds - currentNoteSince >= settleTime)
        stats.settled.add (s.cents);

    if (s.steady)
    {
        stats.steady.add (s.cents);
        if (! stats.firstSteadySeconds)
            stats.firstSteadySeconds = hop.timeSeconds;
    }
}

SummaryResult TuningSummary::result (double secondsAnalysed) const
{
    SummaryResult r;
    r.hops = hops;
    r.secondsAnalysed = secondsAnalysed;
    r.firstNoteSeconds = firstNoteSeconds;

    // The note with the most pitched hops; on a tie, the one that came first.
    const NoteStats* held = nullptr;
    for (const auto& [note, stats] : notes)
    {
        if (held == nullptr || stats.pitchedHops > held->pitchedHops
            || (stats.pitchedHops == held->pitchedHops && stats.firstSeconds < held->firstSeconds))
        {
            held = &stats;
            r.noteNumber = note;
        }
    }

    if (held == nullptr)
        return r;

    r.heldSeconds = held->pitchedHops * hopSeconds;
    // Steady only counts for the note the summary names.
    r.firstSteadySeconds = held->firstSteadySeconds;
    r.targetHz = settings.a4RefHz * std::pow (2.0, (r.noteNumber + settings.transpose - a4NoteNumber) / semitonesPerOctave);

    for (const auto& [basis, histogram] : { std::pair { SummaryResult::Basis::steady, &held->steady },
                                            std::pair { SummaryResult::Basis::settled, &held->settled },
                                            std::pair { SummaryResult::Basis::pitched, &held->pitched } })
    {
        if (histogram->total > 0)
        {
            r.basis = basis;
            r.cents = histogram->median();
            r.centsHops = histogram->total;
            r.frequencyHz = r.targetHz * std::pow (2.0, *r.cents / centsPerOctave);
            break;
        }
    }

    return r;
}
