/*
 * Turns the settings, hops and summary of a run into text, CSV or JSON, written straight to the
 * given stream. begin() stores the settings that the later calls need for note names, string
 * numbers and the choice of columns, so it must come first; hop() then follows for each result and
 * end() closes the output. Each format has its own begin, hop and end method, and these must agree
 * on columns or brackets. When a tuning is chosen, string fields are added to the hops and a
 * string table to the summary.
 */
#include "TuningReport.h"

#include "NoteNames.h"

#include <cmath>
#include <cstdarg>

namespace
{
/** printf into a std::string; the C locale keeps the decimal point a point. */
std::string textf (const char* pattern, ...)
{
    // The buffer holds 511 characters and the terminator, and vsnprintf cuts anything longer.
    // Callers therefore format one short piece at a time, while text of open length, such as the
    // input's name, goes through jsonString or directly to the stream.
    char text[512];
    va_list args;
    va_start (args, pattern);
    std::vsnprintf (text, sizeof (text), pattern, args);
    va_end (args);
    return text;
}

std::string jsonString (const std::string& s)
{
    // The surrounding quotes are part of the result, so callers put it into a pattern with a bare
    // %s.
    std::string quoted = "\"";
    for (const auto c : s)
    {
        switch (c)
        {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\t':
                quoted += "\\t";
                break;
            case '\r':
                quoted += "\\r";
                break;
            default:
                if (static_cast<unsigned char> (c) < 0x20)
                    quoted += textf ("\\u%04x", c);
                else
                    quoted += c;
        }
    }
    return quoted + "\"";
}

/** A number with the given decimals, or the text for "none" when there is none (or it is not finite). */
std::string number (std::optional<double> value, int decimals, const char* none)
{
    // printf would write a NaN or infinity as a word, which JSON does not allow and a CSV reader
    // may not take as a number.
    if (! value || ! std::isfinite (*value))
        return none;

    // The star takes the number of decimals from the argument before the value.
    return textf ("%.*f", decimals, *value);
}

// An absent value is null in JSON and an empty field in CSV, so a reader can tell it from a
// measured 0. Float arguments widen to double on the way in.
std::string jsonNumber (std::optional<double> value, int decimals) { return number (value, decimals, "null"); }
std::string csvNumber (std::optional<double> value, int decimals) { return number (value, decimals, ""); }

std::string channelsText (const InputInfo& input)
{
    if (input.numChannels == 1)
        return "mono";
    if (input.numChannels == 2)
        return "stereo";
    return textf ("%d channels (the first two heard)", input.numChannels);
}
} // namespace

// The stream is borrowed: it is written and flushed here but left open for the caller to close.
TuningReport::TuningReport (TuneOptions::Format f, bool onlySummary, std::FILE* output)
    : format (f), summaryOnly (onlySummary), out (output)
{
}

std::string TuningReport::noteName (int noteNumber) const
{
    // Sharps or flats follow the stored settings, so names are right only after begin().
    return NoteNames::name (noteNumber, settings.useFlats);
}

bool TuningReport::inTuning() const noexcept
{
    return ! settings.strings.isChromatic();
}

int TuningReport::stringNumber (const TuningSnapshot& s) const noexcept
{
    // Indices count from the lowest string and players from the highest. Of six strings, index 0
    // is number 6 and index 5 is number 1; a negative index, meaning no string, gives 0.
    return s.stringIndex >= 0 ? settings.strings.numStrings - s.stringIndex : 0;
}

bool TuningReport::isStrum (const TuningSnapshot& s) const noexcept
{
    // The strum flag counts only together with a pitch and a tuning, since the rows written for a
    // strum are taken from the tuning's strings.
    return inTuning() && s.valid && s.strum;
}

void TuningReport::begin (const InputInfo& input, const TunerSettings& s)
{
    // Stored before the switch because the format's own begin method already reads it.
    settings = s;

    switch (format)
    {
        case TuneOptions::Format::text:
            textBegin (input);
            break;
        case TuneOptions::Format::csv:
            csvBegin();
            break;
        case TuneOptions::Format::json:
            jsonBegin (input);
            break;
    }
}

void TuningReport::hop (const TunerDriver::Hop& h)
{
    // begin and end leave out the hop table's header and closing under the same flag, so the
    // output stays well formed without hops.
    if (summaryOnly)
        return;

    switch (format)
    {
        case TuneOptions::Format::text:
            textHop (h);
            break;
        case TuneOptions::Format::csv:
            csvHop (h);
            break;
        case TuneOptions::Format::json:
            jsonHop (h);
            break;
    }
}

void TuningReport::end (const SummaryResult& summary)
{
    switch (format)
    {
        case TuneOptions::Format::text:
            textEnd (summary);
            break;
        case TuneOptions::Format::csv:
            csvEnd (summary);
            break;
        case TuneOptions::Format::json:
            jsonEnd (summary);
            break;
    }

    // Pushes the finished report out of the stream's buffer, so it is complete even while the
    // caller keeps the stream open.
    std::fflush (out);
}

//==============================================================================
void TuningReport::textBegin (const InputInfo& input)
{
    std::fprintf (out, "Tovrin Grell tuner: %s\n", input.name.c_str());
    // The hop length in milliseconds is taken at the analysis rate, not the input's: 512 samples
    // at 12000 Hz are 42.7 ms. The analysis rate must therefore not be 0.
    std::fprintf (out, "  %.0f Hz, %s, %.2f s; analysed at %.0f Hz in hops of %d samples (%.1f ms)\n",
                  input.sampleRate, channelsText (input).c_str(), input.seconds, input.analysisRate, input.hopSize,
                  1000.0 * input.hopSize / input.analysisRate);
    // The temporary strings behind these pointers live until the whole call has returned, so the
    // pointers may be used here but not kept.
    std::fprintf (out, "  A4 = %s, transpose %s, response %s, gate %s, %s, %s\n",
                  ParameterText::a4Ref (settings.a4RefHz).toRawUTF8(), ParameterText::transpose (settings.transpose).toRawUTF8(),
                  ParameterText::response (settings.responseMs).toRawUTF8(), ParameterText::gate (settings.gateDb).toRawUTF8(),
                  TunerSettings::instrumentName (settings.instrument), settings.useFlats ? "flats" : "sharps");

    if (inTuning())
        std::fprintf (out, "  tuning %s\n", TunerSettings::tuningName (settings.tuningChoice).c_str());

    // The widths of these headings match the row pattern in textHop, so a change to one needs the
    // same change in the other.
    if (! summaryOnly)
        std::fprintf (out, "\n  time s  note      cents     freq Hz  offset Hz  clarity  steady  pitch%s\n",
                      inTuning() ? "  string" : "");
}

void TuningReport::textHop (const TunerDriver::Hop& h)
{
    const auto& s = h.snapshot;
    std::string string;
    if (inTuning())
    {
        // A dash fills the column when no string was matched; otherwise it shows the number and
        // target note.
        string = s.stringIndex < 0 ? "    -" : textf ("    %d %s", stringNumber (s), noteName (s.targetNote).c_str());
        // The distance from the string is signed and takes a plural beyond one: -1 gives "-1
        // semitone" and 2 gives "+2 semitones".
        if (s.semitonesAway != 0)
            string += textf (" %+d semitone%s", s.semitonesAway, std::abs (s.semitonesAway) == 1 ? "" : "s");
    }
    std::fprintf (out, "%8.3f  %-5s  %+8.2f  %10.3f  %+9.3f  %7.3f  %-6s  %-5s%s%s\n",
                  h.timeSeconds, noteName (s.noteNumber).c_str(), s.cents, s.frequencyHz, s.offsetHz, s.clarity,
                  s.steady ? "yes" : "no", s.valid ? "yes" : "no", string.c_str(), isStrum (s) ? "  strum" : "");

    if (! isStrum (s))
        return;

    // A row per string of the strum, from the lowest.
    for (int i = 0; i < settings.strings.numStrings; ++i)
    {
        // A string counts as measured only if it is flagged so and its cents are finite, the same
        // test as in the JSON output and the summary.
        const auto cents = s.stringCents[static_cast<size_t> (i)];
        const auto measured = s.isStringMeasured (i) && std::isfinite (cents);
        // The empty string padded to 17 characters indents the row below its hop. These rows run
        // from the highest number down to 1, the reverse of the summary's table.
        std::fprintf (out, "%17s string %d  %-5s  %s\n", "", settings.strings.numStrings - i,
                      noteName (settings.strings.notes[static_cast<size_t> (i)]).c_str(),
                      measured ? textf ("%+8.2f", cents).c_str() : "not measured");
    }
}

void TuningReport::textEnd (const SummaryResult& r)
{
    std::fprintf (out, "\n");

    // A negative note number means that no hop gave a note. The string table is still written in a
    // tuning, so its targets appear even for silence.
    if (r.noteNumber < 0)
    {
        std::fprintf (out, "Summary: no note\n");
        std::fprintf (out, "  no hop had a pitch in %.2f s of audio (%d hops)\n", r.secondsAnalysed, r.hops);
        textStrings (r);
        return;
    }

    const auto note = noteName (r.noteNumber);
    // A held note can be without cents when none of its hops gave a finite reading, for instance
    // when all of them lay semitones away from the string. The name is then printed alone, and the
    // median and frequency lines below are left out.
    if (r.cents)
        std::fprintf (out, "Summary: %s %+.1f cents\n", note.c_str(), *r.cents);
    else
        std::fprintf (out, "Summary: %s\n", note.c_str());
    std::fprintf (out, "  note held longest   %s, %.2f s with a pitch\n", note.c_str(), r.heldSeconds);

    // Formatted once for the three cases below; the cast makes the 64-bit count match %lld on each
    // platform.
    const auto hopsText = textf ("%lld", static_cast<long long> (r.centsHops));
    // Reading *r.cents in the first three cases relies on the summary setting a basis other than
    // none only when it also has a median.
    switch (r.basis)
    {
        case SummaryResult::Basis::steady:
            std::fprintf (out, "  median cents        %+.2f over its %s steady hops\n", *r.cents, hopsText.c_str());
            break;
        case SummaryResult::Basis::settled:
            std::fprintf (out, "  median cents        %+.2f over its %s hops after the reading settled (never steady)\n",
                          *r.cents, hopsText.c_str());
            break;
        case SummaryResult::Basis::pitched:
            std::fprintf (out, "  median cents        %+.2f over its %s hops with a pitch (too short to settle)\n",
                          *r.cents, hopsText.c_str());
            break;
        case SummaryResult::Basis::none:
            break;
    }

    // The measured frequency comes from the median, and the note's own frequency beside it
    // includes the A4 reference and the transposition.
    if (r.frequencyHz)
        std::fprintf (out, "  frequency           %.3f Hz (%s is %.3f Hz at A4 = %.1f Hz)\n",
                      *r.frequencyHz, note.c_str(), r.targetHz, settings.a4RefHz);

    std::fprintf (out, "  first note after    %s s\n", number (r.firstNoteSeconds, 3, "-").c_str());

    if (r.firstSteadySeconds)
        std::fprintf (out, "  steady after        %.3f s\n", *r.firstSteadySeconds);
    else
        std::fprintf (out, "  steady after        never (steady: within half a cent for 0.2 s)\n");

    std::fprintf (out, "  analysed            %.2f s, %d hops\n", r.secondsAnalysed, r.hops);
    textStrings (r);
}

void TuningReport::textStrings (const SummaryResult& r)
{
    if (! inTuning())
        return;

    // After strums, a column of each string's hops in them; its cents are then theirs.
    std::fprintf (out, "\nStrings (%s):\n  string  target   target Hz  offset c   cents  hops  takes  steady%s\n",
                  TunerSettings::tuningName (settings.tuningChoice).c_str(), r.strum ? "  strum hops" : "");
    for (const auto& row : r.strings)
    {
        // Three states are kept apart: steady at some time, played but never steady, and a dash
        // for a string with no hops at all, alone or in a strum.
        const auto* steady = row.steady ? "yes" : (row.hops > 0 || row.strumHops > 0 ? "no" : "-");
        // The steady column is padded to six characters only when the strum count follows it,
        // which keeps that count under its heading.
        const auto last = r.strum ? textf ("%-6s  %10d", steady, row.strumHops) : std::string (steady);
        std::fprintf (out, "  %6d  %-6s  %10.3f  %+8.1f  %6s  %4d  %5d  %s\n", row.number, noteName (row.targetNote).c_str(),
                      row.targetHz, row.offsetCents, number (row.cents, 2, "-").c_str(), row.hops, row.takes, last.c_str());
    }
}

//==============================================================================
void TuningReport::csvBegin()
{
    // A tuning adds four columns at the end, so the first nine keep their places with or without
    // one.
    if (! summaryOnly)
        std::fprintf (out, "time_s,note,note_number,cents,frequency_hz,offset_hz,clarity,steady,pitch%s\n",
                      inTuning() ? ",string,target,target_hz,semitones_away" : "");
}

void TuningReport::csvHop (const TunerDriver::Hop& h)
{
    const auto& s = h.snapshot;
    std::string string;
    // Without a matched string the four extra fields are still written empty, so each row has as
    // many fields as the header.
    if (inTuning())
        string = s.stringIndex < 0 ? ",,,," : textf (",%d,%s,%s,%d", stringNumber (s), noteName (s.targetNote).c_str(),
                                                     csvNumber (s.targetHz, 4).c_str(), s.semitonesAway);
    // The note's name is blank when there is none, but its number is written as it stands, so a
    // negative number marks such rows. Steady and pitch are 1 or 0.
    std::fprintf (out, "%.4f,%s,%d,%s,%s,%s,%s,%d,%d%s\n", h.timeSeconds,
                  s.noteNumber >= 0 ? noteName (s.noteNumber).c_str() : "", s.noteNumber,
                  csvNumber (s.cents, 3).c_str(), csvNumber (s.frequencyHz, 4).c_str(),
                  csvNumber (s.offsetHz, 4).c_str(), csvNumber (s.clarity, 4).c_str(),
                  s.steady ? 1 : 0, s.valid ? 1 : 0, string.c_str());
}

void TuningReport::csvEnd (const SummaryResult& r)
{
    // A blank line separates the tables, since each has its own header and number of columns.
    if (! summaryOnly)
        std::fprintf (out, "\n");

    // Held time and target frequency are plain numbers that exist even without a note, so this
    // flag decides whether they are written or left empty.
    const auto hasNote = r.noteNumber >= 0;
    std::fprintf (out, "note,note_number,held_s,cents,cents_basis,cents_hops,frequency_hz,target_hz,"
                       "first_note_s,first_steady_s,seconds_analysed,hops\n");
    // The order of these fields must follow the header above, as must the choice of empty fields
    // for absent values. The number of hops behind the cents is written even when it is 0.
    std::fprintf (out, "%s,%s,%s,%s,%s,%lld,%s,%s,%s,%s,%.4f,%d\n",
                  hasNote ? noteName (r.noteNumber).c_str() : "",
                  hasNote ? std::to_string (r.noteNumber).c_str() : "",
                  csvNumber (hasNote ? std::optional (r.heldSeconds) : std::nullopt, 4).c_str(),
                  csvNumber (r.cents, 3).c_str(),
                  hasNote ? SummaryResult::basisName (r.basis) : "",
                  static_cast<long long> (r.centsHops),
                  csvNumber (r.frequencyHz, 4).c_str(),
                  csvNumber (hasNote ? std::optional (r.targetHz) : std::nullopt, 4).c_str(),
                  csvNumber (r.firstNoteSeconds, 4).c_str(),
                  csvNumber (r.firstSteadySeconds, 4).c_str(),
                  r.secondsAnalysed, r.hops);

    if (! inTuning())
        return;

    std::fprintf (out, "\ntuning,string,target,target_hz,offset_cents,cents,cents_basis,hops,takes,steady\n");
    // The basis is left empty when a string has no cents, so the word for no basis does not appear
    // in this table.
    for (const auto& row : r.strings)
        std::fprintf (out, "%s,%d,%s,%s,%.1f,%s,%s,%d,%d,%d\n", TunerSettings::tuningName (settings.tuningChoice).c_str(), row.number,
                      noteName (row.targetNote).c_str(), csvNumber (row.targetHz, 4).c_str(), row.offsetCents,
                      csvNumber (row.cents, 3).c_str(), row.cents ? SummaryResult::basisName (row.basis) : "", row.hops, row.takes,
                      row.steady ? 1 : 0);
}

//==============================================================================
void TuningReport::jsonBegin (const InputInfo& input)
{
    // Opens the outermost object, which jsonEnd closes; the output is not valid JSON until then.
    // The file name is escaped because a path may hold backslashes or quotes.
    std::fprintf (out, "{\n  \"input\": {\"file\": %s, \"sample_rate\": %s, \"channels\": %d, \"channels_heard\": %d, "
                       "\"seconds\": %s, \"analysis_rate\": %s, \"hop_size\": %d},\n",
                  jsonString (input.name).c_str(), jsonNumber (input.sampleRate, 3).c_str(), input.numChannels,
                  input.channelsUsed, jsonNumber (input.seconds, 4).c_str(), jsonNumber (input.analysisRate, 3).c_str(),
                  input.hopSize);
    std::fprintf (out, "  \"settings\": {\"a4ref\": %s, \"transpose\": %d, \"response_ms\": %s, \"gate_db\": %s, "
                       "\"instrument\": %s, \"notelabel\": %s},\n",
                  jsonNumber (settings.a4RefHz, 1).c_str(), settings.transpose,
                  jsonNumber (settings.responseMs, 0).c_str(), jsonNumber (settings.gateDb, 1).c_str(),
                  jsonString (TunerSettings::instrumentName (settings.instrument)).c_str(),
                  jsonString (settings.useFlats ? "flats" : "sharps").c_str());

    // The array stays open for jsonHop to fill. With only the summary wanted, the key is absent
    // altogether, not an empty array.
    if (! summaryOnly)
        std::fprintf (out, "  \"hops\": [");
}

void TuningReport::jsonHop (const TunerDriver::Hop& h)
{
    const auto& s = h.snapshot;
    // The explicit std::string gives both arms of the choice the same type. The JSON null stands
    // without quotes.
    const auto note = s.noteNumber >= 0 ? jsonString (noteName (s.noteNumber)) : std::string ("null");
    std::string string;
    if (inTuning())
    {
        // Without a string these keys are still written, as null, so each hop of a run in a tuning
        // has the same ones. The semitones are written as they stand in the snapshot.
        const auto named = s.stringIndex >= 0;
        string = textf (", \"string\": %s, \"target\": %s, \"target_hz\": %s, \"semitones_away\": %d",
                        named ? std::to_string (stringNumber (s)).c_str() : "null",
                        named ? jsonString (noteName (s.targetNote)).c_str() : "null",
                        jsonNumber (named ? std::optional<double> (s.targetHz) : std::nullopt, 3).c_str(), s.semitonesAway);
    }
    // The strum keys appear only on strum hops, so a reader has to treat their absence as false.
    if (isStrum (s))
    {
        // Every string of the strum, from the lowest.
        string += ", \"strum\": true, \"strings\": [";
        for (int i = 0; i < settings.strings.numStrings; ++i)
        {
            const auto cents = s.stringCents[static_cast<size_t> (i)];
            const auto measured = s.isStringMeasured (i) && std::isfinite (cents);
            // An unmeasured string keeps its place in the list with null cents and "measured":
            // false. The comma goes before each entry but the first.
            string += textf ("%s{\"string\": %d, \"target\": %s, \"cents\": %s, \"measured\": %s}", i == 0 ? "" : ", ",
                             settings.strings.numStrings - i, jsonString (noteName (settings.strings.notes[static_cast<size_t> (i)])).c_str(),
                             jsonNumber (measured ? std::optional<double> (cents) : std::nullopt, 2).c_str(), measured ? "true" : "false");
        }
        string += "]";
    }
    // The comma is written before a record because, while streaming, it is not known whether
    // another will follow. The first record has none, which leaves no comma before the closing
    // bracket.
    std::fprintf (out, "%s\n    {\"time_s\": %s, \"note\": %s, \"note_number\": %d, \"cents\": %s, \"frequency_hz\": %s, "
                       "\"offset_hz\": %s, \"clarity\": %s, \"steady\": %s, \"pitch\": %s%s}",
                  firstHop ? "" : ",", jsonNumber (h.timeSeconds, 4).c_str(), note.c_str(), s.noteNumber,
                  jsonNumber (s.cents, 3).c_str(), jsonNumber (s.frequencyHz, 4).c_str(),
                  jsonNumber (s.offsetHz, 4).c_str(), jsonNumber (s.clarity, 4).c_str(),
                  s.steady ? "true" : "false", s.valid ? "true" : "false", string.c_str());
    // Also tells jsonEnd whether any record was written. It is not set back, so one report object
    // serves one run.
    firstHop = false;
}

void TuningReport::jsonEnd (const SummaryResult& r)
{
    // With no hops the array closes on the same line as "[]"; otherwise the bracket goes on a line
    // of its own.
    if (! summaryOnly)
        std::fprintf (out, "%s],\n", firstHop ? "" : "\n  ");

    const auto hasNote = r.noteNumber >= 0;
    // The last %s adds the string table inside the summary object, and the two braces after it
    // close the summary and the whole document. A note without usable cents has null cents and the
    // basis "none", while without a note the basis itself is null.
    std::fprintf (out, "  \"summary\": {\"note\": %s, \"note_number\": %s, \"held_s\": %s, \"cents\": %s, "
                       "\"cents_basis\": %s, \"cents_hops\": %lld, \"frequency_hz\": %s, \"target_hz\": %s, "
                       "\"first_note_s\": %s, \"first_steady_s\": %s, \"seconds_analysed\": %s, \"hops\": %d%s}\n}\n",
                  hasNote ? jsonString (noteName (r.noteNumber)).c_str() : "null",
                  hasNote ? std::to_string (r.noteNumber).c_str() : "null",
                  jsonNumber (hasNote ? std::optional (r.heldSeconds) : std::nullopt, 4).c_str(),
                  jsonNumber (r.cents, 3).c_str(),
                  hasNote ? jsonString (SummaryResult::basisName (r.basis)).c_str() : "null",
                  static_cast<long long> (r.centsHops),
                  jsonNumber (r.frequencyHz, 4).c_str(),
                  jsonNumber (hasNote ? std::optional (r.targetHz) : std::nullopt, 4).c_str(),
                  jsonNumber (r.firstNoteSeconds, 4).c_str(),
                  jsonNumber (r.firstSteadySeconds, 4).c_str(),
                  jsonNumber (r.secondsAnalysed, 4).c_str(), r.hops, jsonStrings (r).c_str());
}

std::string TuningReport::jsonStrings (const SummaryResult& r) const
{
    // An empty result lets jsonEnd place it in its pattern without a test, leaving no stray comma.
    if (! inTuning())
        return {};

    // Begins with a comma because it continues the summary object after its last plain key.
    std::string text = ",\n    \"tuning\": " + jsonString (TunerSettings::tuningName (settings.tuningChoice)) + ", \"strings\": [";
    for (size_t i = 0; i < r.strings.size(); ++i)
    {
        // A string heard only in strums has null for its hops and 0 takes, and its count stands in
        // strum_hops. That key is present on all rows as soon as the run had any strum.
        const auto& row = r.strings[i];
        // After strums, each row tells its hops in them (its cents are then theirs).
        text += textf ("%s\n      {\"string\": %d, \"target\": %s, \"target_hz\": %s, \"offset_cents\": %.1f, \"cents\": %s, "
                       "\"hops\": %s, \"takes\": %d, \"steady\": %s%s}",
                       i == 0 ? "" : ",", row.number, jsonString (noteName (row.targetNote)).c_str(), jsonNumber (row.targetHz, 3).c_str(),
                       row.offsetCents, jsonNumber (row.cents, 2).c_str(),
                       row.hops > 0 ? std::to_string (row.hops).c_str() : "null", row.takes, row.steady ? "true" : "false",
                       r.strum ? textf (", \"strum_hops\": %d", row.strumHops).c_str() : "");
    }
    return text + "]";
}
