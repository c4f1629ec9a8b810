#pragma once

#include "analysis/TuningSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The LV2 plug-in's ports, in index order, drawn from the processor's own parameters: the bundle's
    description is written from this table and the plug-in reads and writes its ports through it,
    so a parameter added to the processor is a port in the next build.

    Order: the audio ports (two in and two out, or one of each for the mono form), the latency,
    bypass and free-wheeling ports, the reading, then one input port per parameter in the
    processor's order (new parameters only ever go at the end).
*/
namespace lv2ports
{
enum class Kind
{
    audioIn,
    audioOut,
    controlIn,
    controlOut
};

/** What a port stands for beyond its kind. */
enum class Role
{
    audio,
    latency,
    enabled,
    freeWheeling,
    parameter,
    readingNote,
    readingCents,
    readingFrequency,
    readingOffset,
    readingClarity,
    readingSteady,
    readingString
};

struct ScalePoint
{
    float value = 0.0f;
    juce::String label;
};

struct Port
{
    Kind kind = Kind::controlIn;
    Role role = Role::parameter;
    juce::String symbol;
    juce::String name;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    bool toggled = false;
    bool integer = false;
    bool enumeration = false;
    /** The last part of an LV2 unit's URI ("hz", "ms", "db", "semitone12TET"), or empty. */
    juce::String unit;
    std::vector<ScalePoint> scalePoints;
    /** For a parameter's port, its index in the processor's parameter list. */
    int parameterIndex = -1;
};

/** True for the ports that carry the tuner's reading to the host. */
bool isReading (const Port& port) noexcept;

/** The ports of the plug-in around this processor, with numChannels (1 or 2) audio channels in
    and out. Message or set-up thread. */
std::vector<Port> makeTable (juce::AudioProcessor& processor, int numChannels);

/** The value a reading port shows for a snapshot. numStrings is the tuning's string count, which
    turns the snapshot's string index (0 for the lowest) into the player's string number (1 for
    the highest). Any thread; allocates nothing. */
float readingValue (Role role, const TuningSnapshot& snapshot, int numStrings) noexcept;

/** The reading ports' value without a reading (silence, the tuner off, the host stopped). */
TuningSnapshot noReading() noexcept;
} // namespace lv2ports
