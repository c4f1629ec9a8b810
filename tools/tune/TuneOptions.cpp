/*
 * Turns the command line into one checked set of options, or into an error text, before any
 * recording is opened. A loop first reads the arguments, looking up each option that takes a value
 * in a map of setters that parse it and mostly check its range. The rules that involve several
 * options follow once all are known, so the order on the command line does not matter to them. The
 * tuning is settled first among these, because its number of strings bounds the offsets, the held
 * string and the strum. Ranges and defaults are repeated by hand in the usage text and have to be
 * kept in step.
 */
#include "TuneOptions.h"

#include "NoteNames.h"

#include "analysis/Tunings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <type_traits>

namespace
{
// %g drops trailing zeros and keeps six significant digits, so the limits read naturally in
// messages: 415.0 gives 415, 0.5 stays 0.5 and 384000 is printed in full.
std::string formatNumber (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", value);
    return text;
}

// Succeeds only when the number reaches to the very end of the text: "-1.2" and "1e2" pass, "3Hz"
// and an empty text do not.
std::optional<double> parseNumber (const std::string& text)
{
    if (text.empty())
        return std::nullopt;

    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise make a good number fail.
    errno = 0;
    char* end = nullptr;
    const auto value = std::strtod (text.c_str(), &end);

    // The end pointer catches trailing text, ERANGE a value too large or too small for a double,
    // and isfinite the words "inf" and "nan", which strtod accepts. Callers can therefore compare
    // the result with their limits without a NaN slipping past.
    if (end != text.c_str() + text.size() || errno == ERANGE || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

/** Parses a number within [low, high]; whole numbers only when wholeOnly is set. */
std::optional<double> parseInRange (const std::string& option, const std::string& text, double low, double high,
                                    bool wholeOnly, std::string& error)
{
    const auto value = parseNumber (text);

    // Both limits are inclusive. The whole-number test looks at the distance to the nearest
    // integer: 2.5 rounds to 3, leaves 0.5 and is refused, while "2.0" leaves 0 and passes.
    if (! value || *value < low || *value > high || (wholeOnly && std::abs (*value - std::round (*value)) > 0.0))
    {
        error = option + " must be " + (wholeOnly ? "a whole number " : "") + "between " + formatNumber (low)
                + " and " + formatNumber (high) + " (got \"" + text + "\")";
        return std::nullopt;
    }

    return value;
}

// Returns the position of the text in choices, so the order of the list at the call decides the
// meaning: "bass" in { guitar, bass, wide } gives 1. The match is exact, including case.
std::optional<int> parseChoice (const std::string& option, const std::string& text,
                                const std::vector<std::string>& choices, std::string& error)
{
    for (size_t i = 0; i < choices.size(); ++i)
        if (text == choices[i])
            return static_cast<int> (i);

    std::string list;
    // Joins the choices as a sentence would: two become "sharps or flats", three become "guitar,
    // bass or wide".
    for (size_t i = 0; i < choices.size(); ++i)
        list += (i == 0 ? "" : (i + 1 == choices.size() ? " or " : ", ")) + choices[i];

    error = option + " must be " + list + " (got \"" + text + "\")";
    return std::nullopt;
}

/** The host's choice for a tuning's command-line name, from the instrument's list; with "wide",
    a name both lists have is told apart by its family ("guitar-drop-d"). */
std::optional<int> tuningFromName (const std::string& name, int instrument, std::string& error)
{
    // Answered before the search because it belongs to no family and is open to every instrument;
    // the loop below begins at choice 1.
    if (name == "chromatic")
        return tunings::chromaticChoice;

    std::vector<int> found;
    // Collects the names on offer during the search, so the error message lists just what this
    // instrument accepts.
    std::string list = "chromatic";
    // Stops short of customChoice, so a custom tuning cannot be picked by name.
    for (int choice = 1; choice < tunings::customChoice; ++choice)
    {
        if (! tunings::instrumentOffers (instrument, choice))
            continue;

        const auto* tuning = tunings::fixedTuningOfChoice (choice);
        const std::string family = tuning->family == tunings::Family::guitar ? "guitar-" : "bass-";
        list += std::string (", ") + tuning->slug;
        // The prefixed form is accepted for every instrument, not only for "wide": "guitar-drop-d"
        // also works with the guitar's own list.
        if (name == tuning->slug || name == family + tuning->slug)
            found.push_back (choice);
    }

    // All matches are gathered before deciding, because with "wide" the plain name "drop-d" fits a
    // guitar and a bass tuning. Taking the first would silently pick one of them.
    if (found.size() == 1)
        return found.front();

    if (found.size() > 1)
        error = "--tuning " + name + " is a guitar and a bass tuning: say guitar-" + name + " or bass-" + name;
    else
        error = "--tuning must be one of the instrument's tunings: " + list + " (got \"" + name + "\")";
    return std::nullopt;
}

/** Cents per string, lowest first, one for each of the tuning's strings, each within +/-50 and
    kept to a tenth; nothing (with the reason in error) when the text is anything else. */
std::vector<double> parseOffsets (const std::string& text, int numStrings, std::string& error)
{
    std::vector<double> cents;
    std::string item;
    std::istringstream items (text);
    // An empty item, as in "0,,1", reaches parseNumber as an empty text and is refused there. An
    // empty text gives no items at all and fails the count below.
    while (std::getline (items, item, ','))
    {
        const auto value = parseNumber (item);
        // The limit comes from the tunings header but the message spells out 50, so the two have
        // to change together.
        if (! value || std::abs (*value) > tunings::maxOffsetCents)
        {
            error = "--offsets takes cents from -50 to 50 for each string, lowest first, such as 0,-1.2,0.5 (got \"" + item + "\")";
            return {};
        }
        // Scales, rounds and scales back: -1.24 becomes -12.4, then -12, then -1.2.
        cents.push_back (std::round (*value * 10.0) / 10.0);
    }

    // getline yields no last item after a trailing comma, so "0,1," would count as two values and
    // pass for two strings; the look at the last character refuses it. The test for an empty text
    // has to come before back(), which needs at least one character.
    if (static_cast<int> (cents.size()) != numStrings || text.empty() || text.back() == ',')
    {
        error = "--offsets needs one value for each of the tuning's " + std::to_string (numStrings) + " strings, lowest first (got \""
                + text + "\")";
        // An empty list is the sign of failure. That is unambiguous only because the caller makes
        // sure the tuning has strings before it calls.
        return {};
    }

    return cents;
}

/** The strum's detune per string, lowest first, one for each of the tuning's strings: cents
    within +/-50, or "x" for a string left silent; nothing (with the reason in error) when the text
    is anything else. */
std::vector<std::optional<double>> parseStrum (const std::string& text, int numStrings, std::string& error)
{
    std::vector<std::optional<double>> cents;
    std::string item;
    std::istringstream items (text);
    while (std::getline (items, item, ','))
    {
        if (item == "x")
        {
            // An empty optional keeps the silent string's place in the list, so later values still
            // belong to their own strings. A zero would instead mean a string that rings without
            // detune.
            cents.emplace_back();
            continue;
        }

        const auto value = parseNumber (item);
        if (! value || std::abs (*value) > 50.0)
        {
            error = "--demo-strum takes cents from -50 to 50 for each string, lowest first, or x for a string left silent,"
                    " such as 0,0,3,x,-5,0 (got \"" + item + "\")";
            return {};
        }
        // Kept exactly as given, whereas the values of --offsets are rounded to a tenth.
        cents.emplace_back (*value);
    }

    // The same guard as in parseOffsets: a trailing comma leaves no item behind, so the count
    // alone would miss it.
    if (static_cast<int> (cents.size()) != numStrings || text.empty() || text.back() == ',')
    {
        error = "--demo-strum needs one value for each of the tuning's " + std::to_string (numStrings) + " strings, lowest first (got \""
                + text + "\")";
        return {};
    }

    return cents;
}

// In NoteNames' numbering E1 is (1 + 1) * 12 + 4 = 28, and C6 is (6 + 1) * 12 + 0 = 84.
constexpr int lowestDemoNote = 28;  // E1
constexpr int highestDemoNote = 84; // C6

/** True when both names lead to the same file, through links or other spellings too. */
bool sameFile (const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    // The overloads that take an error_code are used throughout, so a path that cannot be examined
    // gives an answer instead of an exception.
    std::error_code error;

    // Compares the files themselves, which sees through hard and symbolic links, but cannot
    // succeed for a file that does not exist yet. The comparison of paths below handles that case.
    if (fs::equivalent (a, b, error))
        return true;

    // Resolves the part of the path that exists and tidies the rest, so "shots/../a.png" and
    // "a.png" come out equal even before the file is written.
    const auto canonicalA = fs::weakly_canonical (a, error);
    // Checked before the second call, which reuses the same error object and would overwrite this
    // result.
    if (error)
        return false;
    const auto canonicalB = fs::weakly_canonical (b, error);
    return ! error && canonicalA == canonicalB;
}

/** Something is there that writing a file would replace wholesale: a folder, or a link to one. */
bool isFolder (const std::string& path)
{
    std::error_code error;
    // A path that does not exist gives false, so a new output file passes.
    return std::filesystem::is_directory (path, error);
}

/** The first of the options given that is not among those allowed, or an empty string. */
std::string firstNotIn (const std::vector<std::string>& given, const std::set<std::string>& allowed)
{
    // Goes through the options in the order they were typed, so the message names the first one
    // that does not fit.
    for (const auto& name : given)
        if (allowed.count (name) == 0)
            return name;
    return {};
}
} // namespace

ParsedOptions parseTuneOptions (const std::vector<std::string>& args)
{
    TuneOptions o;
    std::string error;
    std::vector<std::string> files;
    std::vector<std::string> given; ///< every option named, in order
    bool demo = false, csv = false, json = false;
    // Kept as text until the loop is over: a tuning's name depends on --instrument, and the other
    // two need the tuning's number of strings, yet those options may come later on the command
    // line.
    std::string tuningName, offsetsText, strumText;

    // Options that take a value: each parses its text into o, or sets error.
    using Setter = std::function<bool (const std::string& name, const std::string& value)>;
    // Makes a setter for one numeric field. The setter holds references to that field and to
    // error, so o and error have to outlive the map and must not be moved while it is in use.
    const auto number = [&error] (auto& target, double low, double high, bool wholeOnly)
    {
        return [&target, &error, low, high, wholeOnly] (const std::string& name, const std::string& value)
        {
            const auto parsed = parseInRange (name, value, low, high, wholeOnly, error);
            // The field is written only when the value passed, then cast to the field's own type.
            // For the fields that ask for whole numbers the cast therefore cuts nothing off.
            if (parsed)
                target = static_cast<std::remove_reference_t<decltype (target)>> (*parsed);
            return parsed.has_value();
        };
    };

    const std::map<std::string, Setter> valued {
        { "--a4ref", number (o.a4RefHz, 415.0, 466.0, false) },
        { "--transpose", number (o.transpose, -12.0, 12.0, true) },
        { "--response", number (o.responseMs, 100.0, 1000.0, false) },
        { "--gate", number (o.gateDb, -90.0, -40.0, false) },
        { "--instrument", [&] (const std::string& name, const std::string& value)
          {
              const auto choice = parseChoice (name, value, { "guitar", "bass", "wide" }, error);
              // The index is stored as the instrument's number: guitar 0, bass 1, wide 2. The
              // fallback 0 accompanies a false return, which ends the parsing, so it never reaches
              // a caller.
              o.instrument = choice.value_or (0);
              return choice.has_value();
          } },
        { "--notelabel", [&] (const std::string& name, const std::string& value)
          {
              const auto choice = parseChoice (name, value, { "sharps", "flats" }, error);
              o.useFlats = choice.value_or (0) == 1;
              return choice.has_value();
          } },
        { "--tuning", [&] (const std::string&, const std::string& value)
          {
              tuningName = value;
              return true;
          } },
        { "--offsets", [&] (const std::string&, const std::string& value)
          {
              offsetsText = value;
              return true;
          } },
        { "--string", [&] (const std::string& name, const std::string& value)
          {
              // Checks only against the most strings there can be; the limit of the chosen tuning
              // is applied after the loop, once it is known.
              const auto parsed = parseInRange (name, value, 1.0, tunings::maxStrings, true, error);
              o.heldStringNumber = static_cast<int> (parsed.value_or (0));
              return parsed.has_value();
          } },
        { "--png", [&] (const std::string&, const std::string& value)
          {
              o.pngPath = value;
              return true;
          } },
        { "--at", [&] (const std::string& name, const std::string& value)
          {
              // Has no upper limit, as the length of the audio is unknown here. A time past the
              // end makes tune() render at the end.
              const auto at = parseNumber (value);
              if (! at || *at < 0.0)
              {
                  error = name + " must be a time in seconds, 0 or more (got \"" + value + "\")";
                  return false;
              }
              o.pngAtSeconds = at;
              return true;
          } },
        { "--scale", number (o.pngScale, 0.5, 4.0, false) },
        { "--steady-colour", [&] (const std::string& name, const std::string& value)
          {
              const auto choice = parseChoice (name, value, { "off", "on" }, error);
              o.steadyColour = choice.value_or (0) == 1;
              return choice.has_value();
          } },
        { "--write-demo", [&] (const std::string&, const std::string& value)
          {
              o.outputPath = value;
              return true;
          } },
        { "--demo-note", [&] (const std::string& name, const std::string& value)
          {
              const auto note = NoteNames::parse (value);
              // Both end notes are included: E1 (28) and C6 (84) pass, D#1 (27) and C#6 (85) do
              // not.
              if (! note || *note < lowestDemoNote || *note > highestDemoNote)
              {
                  error = name + " must be a note between E1 and C6, such as A2, C#3 or Bb1 (got \"" + value + "\")";
                  return false;
              }
              o.demo.noteNumber = *note;
              return true;
          } },
        { "--demo-cents", number (o.demo.cents, -50.0, 50.0, false) },
        { "--demo-strum", [&] (const std::string&, const std::string& value)
          {
              strumText = value;
              return true;
          } },
        { "--demo-rate", number (o.demo.sampleRate, 8000.0, 384000.0, true) },
        { "--demo-channels", number (o.demo.numChannels, 1.0, 2.0, true) },
        { "--demo-seconds", number (o.demo.seconds, 0.0, 60.0, false) },
    };

    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "--help" || arg == "-h")
        {
            // Returns fresh options at once, so whatever was read before has no influence and
            // later arguments are not looked at. An error in an earlier argument still wins,
            // because it has already returned.
            TuneOptions help;
            help.mode = TuneOptions::Mode::help;
            return { help, {} };
        }

        if (arg == "--demo")
        {
            // Not added to given, unlike the other flags. The checks that care about it test this
            // variable, which --demo-strum also sets.
            demo = true;
            continue;
        }

        if (arg == "--csv" || arg == "--json")
        {
            (arg == "--csv" ? csv : json) = true;
            given.push_back (arg);
            continue;
        }

        if (arg == "--strings-editor")
        {
            o.pngStringsEditor = true;
            given.push_back (arg);
            continue;
        }

        if (arg == "--summary-only")
        {
            o.summaryOnly = true;
            given.push_back (arg);
            continue;
        }

        // A lone "-" is too short to be an option and counts as a file name.
        if (arg.size() > 1 && arg[0] == '-')
        {
            // "--name value" or "--name=value".
            const auto equals = arg.find ('=');
            // Without an equals sign find gives npos, and substr then takes the whole argument as
            // the name.
            const auto name = arg.substr (0, equals);
            const auto setter = valued.find (name);

            if (setter == valued.end())
                return { std::nullopt, "unknown option " + name + " (see --help)" };

            std::string value;
            // Only the first equals sign splits, so a path may contain more of them. In the
            // separate form the next argument is taken whatever it looks like: that lets
            // "--demo-cents -5" work, but it also makes "--png --demo" write to a file called
            // --demo.
            if (equals != std::string::npos)
                value = arg.substr (equals + 1);
            else if (i + 1 < args.size())
                value = args[++i];
            else
                return { std::nullopt, name + " needs a value" };

            // A failed setter has left its reason in error. An option given twice runs its setter
            // twice, so the later value holds.
            if (! setter->second (name, value))
                return { std::nullopt, error };

            given.push_back (name);
            continue;
        }

        files.push_back (arg);
    }

    if (csv && json)
        return { std::nullopt, "choose one of --csv and --json" };

    if (! tuningName.empty())
    {
        const auto choice = tuningFromName (tuningName, o.instrument, error);
        if (! choice)
            return { std::nullopt, error };
        o.tuningChoice = *choice;
    }

    // Zero stands for having no tuning (chromatic), and the checks below use it in that sense.
    const auto numStrings = o.tuningChoice > 0 ? tunings::fixedTuningOfChoice (o.tuningChoice)->numStrings : 0;
    // Looks at which options were named rather than at their values, so giving one without a
    // tuning is refused even when its value would change nothing.
    for (const auto* name : { "--offsets", "--string" })
        if (numStrings == 0 && std::find (given.begin(), given.end(), name) != given.end())
            return { std::nullopt, std::string (name) + " applies only with --tuning" };

    if (! offsetsText.empty())
    {
        o.offsetsCents = parseOffsets (offsetsText, numStrings, error);
        if (o.offsetsCents.empty())
            return { std::nullopt, error };
    }

    if (o.pngStringsEditor && numStrings == 0)
        return { std::nullopt, "--strings-editor applies only with --tuning" };

    // The setter let through any number up to tunings::maxStrings; this catches one too high for
    // the chosen tuning, such as 5 on a bass with four strings.
    if (o.heldStringNumber > numStrings)
        return { std::nullopt, "--string " + std::to_string (o.heldStringNumber) + ": the tuning has "
                                   + std::to_string (numStrings) + " strings" };

    o.format = json ? TuneOptions::Format::json : (csv ? TuneOptions::Format::csv : TuneOptions::Format::text);

    // A strum of the tuning's strings is a demo of its own.
    const auto strum = std::find (given.begin(), given.end(), "--demo-strum") != given.end();
    if (strum)
    {
        if (! o.outputPath.empty())
            return { std::nullopt, "--demo-strum plays its strum to the tuner; --write-demo writes only the single string" };
        if (numStrings == 0)
            return { std::nullopt, "--demo-strum strums a tuning's strings: it applies only with --tuning" };

        for (const auto* name : { "--demo-note", "--demo-cents" })
            if (std::find (given.begin(), given.end(), name) != given.end())
                return { std::nullopt, std::string (name) + " does not apply to --demo-strum, whose strings are the tuning's" };

        // The checks above have established that there is a tuning, so numStrings is above zero
        // and an empty result can only mean an error.
        o.demo.strumCents = parseStrum (strumText, numStrings, error);
        if (o.demo.strumCents.empty())
            return { std::nullopt, error };

        const auto* tuning = tunings::fixedTuningOfChoice (o.tuningChoice);
        // Copies just the first numStrings notes, so strumNotes and strumCents have the same
        // length and the same index means the same string in both.
        o.demo.strumNotes.assign (tuning->notes.begin(), tuning->notes.begin() + numStrings);
        // From here on a strum follows the path of --demo, so the user need not give that option
        // as well.
        demo = true;
    }

    // An option that would be ignored is refused: the user meant something by it.
    const std::set<std::string> demoOptions { "--demo-note", "--demo-cents", "--demo-rate", "--demo-channels", "--demo-seconds",
                                              "--demo-strum" };

    if (! o.outputPath.empty())
    {
        // --demo has to be checked by its flag here, since it is not recorded in given and the
        // search for extra options below would not see it.
        if (demo || ! files.empty())
            return { std::nullopt, "--write-demo writes the demo tone and takes no other input" };

        auto allowed = demoOptions;
        allowed.insert ("--write-demo");
        if (const auto extra = firstNotIn (given, allowed); ! extra.empty())
            return { std::nullopt, extra + " does not apply to --write-demo, which takes only the --demo-... options" };

        if (isFolder (o.outputPath))
            return { std::nullopt, "--write-demo " + o.outputPath + " is a folder; give the file to write" };

        o.mode = TuneOptions::Mode::writeDemo;
        // Leaves before the --png rules, which have nothing to check in this mode: --png and its
        // companions were refused just above.
        return { o, {} };
    }

    // Reached only when a recording is to be tuned or no input was named, so an option that shapes
    // the demo tone has nothing to act on.
    if (! demo)
        for (const auto& name : given)
            if (demoOptions.count (name) != 0)
                return { std::nullopt, name + " applies only to --demo and --write-demo" };

    if (o.pngPath.empty())
        for (const auto* name : { "--at", "--scale", "--steady-colour", "--strings-editor" })
            if (std::find (given.begin(), given.end(), name) != given.end())
                return { std::nullopt, std::string (name) + " applies only with --png" };

    if (! o.pngPath.empty() && isFolder (o.pngPath))
        return { std::nullopt, "--png " + o.pngPath + " is a folder; give the file to write the window to" };

    if (demo)
    {
        // The message names the option the user typed, as --demo-strum switches the demo on
        // without --demo being there.
        if (! files.empty())
            return { std::nullopt, std::string (strum ? "--demo-strum" : "--demo") + " tunes the demo tone and takes no file" };

        o.mode = TuneOptions::Mode::demo;
        return { o, {} };
    }

    if (files.empty())
        return { std::nullopt, "no file to tune (see --help)" };

    if (files.size() > 1)
        return { std::nullopt, "one file at a time, not " + std::to_string (files.size()) };

    o.mode = TuneOptions::Mode::tuneFile;
    o.inputPath = files.front();

    // With --at the window is rendered while the recording is still being played, so writing to
    // that same file would destroy the input in the middle of the run.
    if (! o.pngPath.empty() && sameFile (o.pngPath, o.inputPath))
        return { std::nullopt, "--png " + o.pngPath + " is the recording being tuned; choose another file for the window" };

    return { o, {} };
}

// Printed with fputs rather than as a format string, so a percent sign in it would need no
// escaping.
std::string tuneUsage()
{
    // In this raw string, line breaks and spaces are output as they stand. A closing parenthesis
    // directly followed by a double quote would end it early.
    return R"(tovrin-tune: the Tovrin Grell tuner on a recording.

Usage:
  tovrin-tune [options] FILE          tune a WAV, AIFF or FLAC file (any rate; mono, stereo,
                                      or the first two channels of more)
  tovrin-tune --demo [options]        tune a synthesised plucked string (A2, 3 cents sharp)
  tovrin-tune --write-demo FILE       write that string to FILE (.wav, .aif/.aiff or .flac, 24-bit)
  tovrin-tune --tuning NAME --demo-strum C1,C2,...
                                      tune a synthesised strum of the tuning's strings

Analysis settings (the plug-in's parameters):
  --a4ref HZ            reference pitch of A4, 415 to 466 in steps of 0.1 (default 440)
  --transpose SEMIS     transposition in semitones, -12 to 12 (default 0)
  --response MS         response time of the reading, 100 to 1000 (default 500)
  --gate DB             input gate, -90 (off) to -40 (default -90)
  --instrument NAME     guitar, bass or wide (default guitar)
  --notelabel NAME      sharps or flats (default sharps)
  --tuning NAME         a tuning from the instrument's list, each string its own target:
                        guitar: standard, drop-d, double-drop-d, dadgad, open-d, open-g,
                        open-e, half-step-down, whole-step-down, drop-c, seven-string-standard;
                        bass: four-string, five-string, six-string, drop-d, half-step-down;
                        wide: both (guitar-drop-d or bass-drop-d where both have one);
                        chromatic (the default): the nearest note of the scale
  --offsets C1,C2,...   sweetening in cents per string, -50 to 50 to a tenth, from the lowest
                        string up, as the tuning is written (default all 0)
  --string N            hold string N (1 is the highest) whatever is played, up to an octave
                        under or over it, as for restringing

Output:
                        default: a table with one line per hop (256 samples at the analysis
                        rate of 11025 Hz, about 23 ms): time, note, cents, frequency, offset
                        from the note in Hz, clarity, steady, pitch; then a summary
  --csv                 the hops as CSV, then a blank line and the summary as CSV
  --json                one JSON object: input, settings, hops, summary
  --summary-only        leave the hops out
  --png FILE            also render the plug-in window as it shows the tuning to a PNG
  --at SECONDS          ...at this time of the audio (default: at the end)
  --scale N             ...at this scale, 0.5 to 4 (default 1)
  --steady-colour X     ...with the strobe holding one colour: on or off (default off)
  --strings-editor      ...with the editor of the tuning's strings and offsets open

Demo tone (for --demo and --write-demo):
  --demo-note NOTE      E1 to C6, such as A2, C#3 or Bb1 (default A2)
  --demo-cents CENTS    detune against A4 = 440 Hz, -50 to 50 (default 3)
  --demo-rate HZ        sample rate, 8000 to 384000 (default 48000)
  --demo-channels N     1 or 2 (default 1)
  --demo-seconds S      length, 0 to 60 (default 4)
  --demo-strum C1,C2,.. a strum of all the strings of the --tuning (tuned, not written) in place
                        of the single string: each string's detune in cents against A4 = 440 Hz,
                        -50 to 50, from the lowest string up, or x for a string left silent

With a tuning, each hop also names its string and the string's target, and the summary gives
one row per string of the tuning: its takes, its median cents from its target (plus offset),
and whether it held steady. A string played more than half way to its neighbour counts as the
neighbour; beyond 60 cents of its target a hop tells the whole semitones to turn.

While three or more strings ring at once (a strum), every string is measured at once: each
such hop lists every string of the tuning with its cents from its target (plus offset), or
"not measured" for a string that does not ring, and its main reading is the string furthest
out of tune. A string's row in the summary then gives its median over the strums' hops.

Summary: the note held longest, its median cents over its steady hops (or, if it was never
steady, over the hops after its reading settled), the time to the first note and to that
note's first steady hop. Steady means the reading stayed within half a cent of the note for 0.2 s.

Exit status: 0 done, 1 a file could not be written, 2 a wrong command line or an unreadable file.
)";
}
