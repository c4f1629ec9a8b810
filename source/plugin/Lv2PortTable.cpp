/*
 * Builds the list of ports in which a port's position is its LV2 index, and turns a snapshot into
 * the number each reading port shows. makeTable() lays down the fixed ports first and then one for
 * each ranged parameter; the small helpers take a port by value and return it with more set, so
 * their calls nest. The result depends only on the processor's parameters and the channel count,
 * so tables made from the same two agree on the indices.
 */
#include "Lv2PortTable.h"

#include "Parameters.h"
#include "analysis/Tunings.h"

#include <cmath>

namespace lv2ports
{
namespace
{
Port audioPort (Kind kind, const juce::String& symbol, const juce::String& name)
{
    Port p;
    p.kind = kind;
    p.role = Role::audio;
    p.symbol = symbol;
    p.name = name;
    return p;
}

Port controlPort (Kind kind, Role role, const char* symbol, const char* name, float minimum, float maximum, float defaultValue)
{
    Port p;
    p.kind = kind;
    p.role = role;
    p.symbol = symbol;
    p.name = name;
    p.minimum = minimum;
    p.maximum = maximum;
    p.defaultValue = defaultValue;
    return p;
}

// Sets no range: the caller gives 0 to 1.
Port toggle (Port p)
{
    p.toggled = true;
    p.integer = true;
    return p;
}

Port whole (Port p)
{
    p.integer = true;
    return p;
}

Port withUnit (Port p, const char* unit)
{
    p.unit = unit;
    return p;
}

/** The units of the parameters that have one: their texts already say it to a person, this says
    it to a host. */
const char* unitOf (const juce::String& parameterId)
{
    if (parameterId == ParameterIds::a4Ref)
        return "hz";
    if (parameterId == ParameterIds::transpose)
        return "semitone12TET";
    if (parameterId == ParameterIds::response)
        return "ms";
    if (parameterId == ParameterIds::gate)
        return "db";
    // Empty means no unit, and the bundle's text then leaves the unit line out.
    return "";
}

Port parameterPort (juce::RangedAudioParameter& parameter, int index)
{
    const auto& range = parameter.getNormalisableRange();

    Port p;
    p.kind = Kind::controlIn;
    p.role = Role::parameter;
    // The ID is used unchanged, so it must be a valid LV2 symbol: letters, digits and underscores,
    // with no digit first. Hosts know a port by its symbol, so a changed ID is a different port to
    // them.
    p.symbol = parameter.paramID;
    p.name = parameter.getName (256);
    p.minimum = range.start;
    p.maximum = range.end;
    // The parameter gives its default from 0 to 1, the port needs it in plain units: on a linear
    // range of 0 to 10, 0.5 becomes 5.
    p.defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());
    p.unit = unitOf (parameter.paramID);
    p.parameterIndex = index;

    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        p.toggled = true;
        p.integer = true;
    }
    else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        p.integer = true;
        p.enumeration = true;

        // The port's value is the choice's index, so three choices are labelled 0, 1 and 2.
        for (int i = 0; i < choice->choices.size(); ++i)
            p.scalePoints.push_back ({ static_cast<float> (i), choice->choices[i] });
    }
    else if (dynamic_cast<juce::AudioParameterInt*> (&parameter) != nullptr)
    {
        p.integer = true;
    }
    else if (parameter.paramID == ParameterIds::gate)
    {
        // Only the bottom of the gate's range gets a label, so a host can show the parameter's own
        // text there.
        p.scalePoints.push_back ({ p.minimum, ParameterText::gate (p.minimum) });
    }

    return p;
}
} // namespace

std::vector<Port> makeTable (juce::AudioProcessor& processor, int numChannels)
{
    std::vector<Port> table;

    // Inputs come before outputs: 0, 1 and 2, 3 in stereo, 0 and 1 in mono. Each later port
    // therefore sits two places lower in the mono form.
    for (const auto kind : { Kind::audioIn, Kind::audioOut })
    {
        for (int channel = 1; channel <= juce::jlimit (1, 2, numChannels); ++channel)
        {
            const auto number = juce::String (channel);
            const auto in = kind == Kind::audioIn;
            table.push_back (audioPort (kind, (in ? "audio_in_" : "audio_out_") + number,
                                        (in ? "Audio In " : "Audio Out ") + number));
        }
    }

    table.push_back (withUnit (whole (controlPort (Kind::controlOut, Role::latency, "latency", "Latency", 0.0f, 0.0f, 0.0f)), "frame"));
    table.push_back (toggle (controlPort (Kind::controlIn, Role::enabled, "enabled", "Enabled", 0.0f, 1.0f, 1.0f)));
    table.push_back (toggle (controlPort (Kind::controlIn, Role::freeWheeling, "free_wheeling", "Free Wheeling", 0.0f, 1.0f, 0.0f)));

    // The extra value -1, below the lowest note, stands for no reading and is the default.
    table.push_back (whole (controlPort (Kind::controlOut, Role::readingNote, "note", "Note", -1.0f, 127.0f, -1.0f)));
    table.push_back (withUnit (controlPort (Kind::controlOut, Role::readingCents, "cents", "Cents", -50.0f, 50.0f, 0.0f), "cent"));
    table.push_back (withUnit (controlPort (Kind::controlOut, Role::readingFrequency, "frequency", "Frequency", 0.0f, 5000.0f, 0.0f), "hz"));
    table.push_back (withUnit (controlPort (Kind::controlOut, Role::readingOffset, "offset", "Offset", -200.0f, 200.0f, 0.0f), "hz"));
    table.push_back (controlPort (Kind::controlOut, Role::readingClarity, "clarity", "Clarity", 0.0f, 1.0f, 0.0f));
    table.push_back (toggle (controlPort (Kind::controlOut, Role::readingSteady, "steady", "Steady", 0.0f, 1.0f, 0.0f)));
    // 0 means no string. The top is the largest count of any tuning, because a port's range cannot
    // follow the tuning chosen.
    table.push_back (whole (controlPort (Kind::controlOut, Role::readingString, "string", "String", 0.0f, static_cast<float> (tunings::maxStrings), 0.0f)));

    const auto& parameters = processor.getParameters();

    // The index counts skipped parameters too: if number 2 is not ranged, the ports carry 0, 1 and
    // 3, which still fit the processor's list.
    for (int i = 0; i < parameters.size(); ++i)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]))
            table.push_back (parameterPort (*ranged, i));

    return table;
}

bool isReading (const Port& port) noexcept
{
    // A control output added later counts as a reading unless it is excluded here as the latency
    // is.
    return port.kind == Kind::controlOut && port.role != Role::latency;
}

TuningSnapshot noReading() noexcept
{
    // readingValue() gives -1 for the note and 0 for the rest when a snapshot's valid flag is
    // down.
    return {};
}

float readingValue (Role role, const TuningSnapshot& snapshot, int numStrings) noexcept
{
    // A number that is not finite is no reading: a host's display gets 0 instead.
    const auto shown = [&snapshot] (float value) { return snapshot.valid && std::isfinite (value) ? value : 0.0f; };
    // An index beyond the present tuning counts as no string: index 6 with six strings makes the
    // string port 0 and the note port fall back to the detected note.
    const auto hasString = snapshot.valid && snapshot.stringIndex >= 0 && snapshot.stringIndex < numStrings;

    switch (role)
    {
        case Role::readingNote:
            if (! snapshot.valid)
                return -1.0f;
            // In a tuning, the cents are measured from the string's note.
            return static_cast<float> (hasString ? snapshot.targetNote : snapshot.noteNumber);
        case Role::readingCents:     return shown (snapshot.cents);
        case Role::readingFrequency: return shown (snapshot.frequencyHz);
        case Role::readingOffset:    return shown (snapshot.offsetHz);
        case Role::readingClarity:   return shown (snapshot.clarity);
        case Role::readingSteady:    return snapshot.valid && snapshot.steady ? 1.0f : 0.0f;
        // With six strings, index 0 becomes string 6 and index 5 becomes string 1.
        // Lv2Ui::showReading() reverses this, so the two must change together.
        case Role::readingString:    return hasString ? static_cast<float> (numStrings - snapshot.stringIndex) : 0.0f;
        case Role::audio:
        case Role::latency:
        case Role::enabled:
        case Role::freeWheeling:
        case Role::parameter:
            break;
    }

    return 0.0f;
}
} // namespace lv2ports
