#pragma once

#include "TuneOptions.h"
#include "TunerDriver.h"
#include "TuningSummary.h"

#include <cstdio>
#include <string>

/** The input as the report describes it. */
struct InputInfo
{
    std::string name;
    double sampleRate = 0.0;
    int numChannels = 0;
    int channelsUsed = 0;
    double seconds = 0.0;
    double analysisRate = 0.0;
    int hopSize = 0;
};

/** Writes a run as a table for people, as CSV or as JSON: the input and settings, one record per
    hop (unless only the summary is wanted), then the summary. Streams as it goes, so a run of any
    length needs no more memory. */
class TuningReport
{
public:
    TuningReport (TuneOptions::Format format, bool summaryOnly, std::FILE* out);

    void begin (const InputInfo& input, const TunerSettings& settings);
    void hop (const TunerDriver::Hop& hop);
    void end (const SummaryResult& summary);

private:
    void textBegin (const InputInfo& input);
    void textHop (const TunerDriver::Hop& hop);
    void textEnd (const SummaryResult& summary);
    void csvBegin();
    void csvHop (const TunerDriver::Hop& hop);
    void csvEnd (const SummaryResult& summary);
    void jsonBegin (const InputInfo& input);
    void jsonHop (const TunerDriver::Hop& hop);
    void jsonEnd (const SummaryResult& summary);

    std::string noteName (int noteNumber) const;
    bool inTuning() const noexcept;
    /** The snapshot's string as players number them (1 for the highest); 0 for none. */
    int stringNumber (const TuningSnapshot& s) const noexcept;
    /** A hop of a strum, which measures every string of the tuning. */
    bool isStrum (const TuningSnapshot& s) const noexcept;
    void textStrings (const SummaryResult& r);
    std::string jsonStrings (const SummaryResult& r) const;

    TuneOptions::Format format;
    bool summaryOnly;
    std::FILE* out;
    TunerSettings settings;
    bool firstHop = true;
};
