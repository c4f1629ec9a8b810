/*
 * Plays a recording through the plug-in's processor and hands the caller one analysis result at a
 * time. The parameters and the tuning store are filled first, then the bus layout and rate are set
 * and the processor prepared, and after that the audio is fed in blocks small enough for the
 * pending hops to be analysed between them. The calls go in the order applySettings, prepare,
 * play, since play reads the decimation and hop size that the processor then holds. The processor
 * belongs to the caller and must outlive the driver.
 */
#include "TunerDriver.h"

namespace
{
constexpr int threadStopTimeoutMs = 2000;
} // namespace

// An index other than 1 or 2 reads as guitar, so the result is never null.
const char* TunerSettings::instrumentName (int index) noexcept
{
    switch (index)
    {
        case 1:
            return "bass";
        case 2:
            return "wide";
        default:
            return "guitar";
    }
}

std::string TunerSettings::tuningName (int choice)
{
    // The lookup gives null for a choice without a fixed tuning. Such a choice is then either the
    // custom one or, for any other value, reported as chromatic.
    const auto* tuning = tunings::fixedTuningOfChoice (choice);
    return tuning != nullptr ? tuning->slug : (choice == tunings::customChoice ? "custom" : "chromatic");
}

TunerDriver::TunerDriver (TovrinStrobeAudioProcessor& processorToDrive)
    : processor (processorToDrive)
{
}

void TunerDriver::setParameter (const char* id, float value)
{
    // The host-facing setter takes a value from 0 to 1, so the real-world value is mapped through
    // the parameter's own range first. An id without a parameter is passed over.
    if (auto* param = processor.apvts.getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

float TunerDriver::getParameter (const char* id) const
{
    // The raw value is an atomic in the parameter's own units, so it needs no mapping back from 0
    // to 1. An unknown id reads as 0.
    const auto* raw = processor.apvts.getRawParameterValue (id);
    return raw != nullptr ? raw->load() : 0.0f;
}

void TunerDriver::applySettings (const TuneOptions& options)
{
    setParameter (ParameterIds::a4Ref, options.a4RefHz);
    setParameter (ParameterIds::transpose, static_cast<float> (options.transpose));
    setParameter (ParameterIds::response, options.responseMs);
    setParameter (ParameterIds::gate, options.gateDb);
    setParameter (ParameterIds::instrument, static_cast<float> (options.instrument));
    setParameter (ParameterIds::noteLabel, options.useFlats ? 1.0f : 0.0f);
    setParameter (ParameterIds::tunerOn, 1.0f);
    setParameter (ParameterIds::mute, 0.0f);
    setParameter (ParameterIds::steadyColour, options.steadyColour ? 1.0f : 0.0f);
    setParameter (ParameterIds::tuning, static_cast<float> (options.tuningChoice));

    auto& store = processor.tuningStore;
    // Offsets are stored in tenths of a cent, so -3.5 cents becomes -35, and the loop stops at the
    // shorter of the two lists. The held string is turned from a player's number into an index
    // from the lowest: of six strings, number 6 gives index 0 and number 1 gives index 5, while 0
    // gives -1 for none.
    const auto numStrings = store.numStrings (options.tuningChoice);
    for (int i = 0; i < numStrings && i < static_cast<int> (options.offsetsCents.size()); ++i)
        store.setOffsetTenths (options.tuningChoice, i, juce::roundToInt (options.offsetsCents[static_cast<size_t> (i)] * 10.0));
    // Strings are numbered from the highest, as players count them.
    store.setHeldString (options.tuningChoice, options.heldStringNumber > 0 ? numStrings - options.heldStringNumber : -1);
}

TunerSettings TunerDriver::settings() const
{
    TunerSettings s;
    s.a4RefHz = getParameter (ParameterIds::a4Ref);
    // Parameters are read back as floats, so whole-number settings are rounded, not truncated, to
    // keep a value just below an integer from losing one.
    s.transpose = juce::roundToInt (getParameter (ParameterIds::transpose));
    s.responseMs = getParameter (ParameterIds::response);
    s.gateDb = getParameter (ParameterIds::gate);
    s.instrument = choiceIndex (getParameter (ParameterIds::instrument));
    s.useFlats = choiceIndex (getParameter (ParameterIds::noteLabel)) == 1;
    s.tuningChoice = choiceIndex (getParameter (ParameterIds::tuning));
    s.strings = processor.currentStrings();
    return s;
}

void TunerDriver::prepare (const AudioInput& input)
{
    const auto numChannels = input.channelsUsed();
    const auto channelSet = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    processor.setBusesLayout (layout);

    // The layout is already set here, and rate and block size are stored before prepareToPlay, so
    // the processor prepares with the same channels, rate and largest block that play() uses.
    processor.setRateAndBufferSizeDetails (input.sampleRate, maxBlockSize);
    processor.prepareToPlay (input.sampleRate, maxBlockSize);

    // The hops are analysed here, one at a time, instead of on the processor's own thread.
    processor.stopThread (threadStopTimeoutMs);
}

bool TunerDriver::play (const AudioInput& input, const std::function<void (const Hop&)>& onHop)
{
    const auto numChannels = input.channelsUsed();

    // A block brings at most one hop's worth of decimated samples, so draining after every block
    // sees each hop's result on its own.
    const auto samplesPerHop = static_cast<double> (hopSize()) * processor.decimator.decimationStep;
    // With a hop of 100 decimated samples and a step of 4, a block is 400 samples; a product of
    // 1024 is cut to maxBlockSize. The lower bound of 1 keeps the read position moving.
    const auto blockSize = juce::jlimit (1, maxBlockSize, static_cast<int> (std::floor (samplesPerHop)));

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    // Declared outside the loop because its index accumulates over the whole input.
    Hop hop;
    bool readAll = true;
    juce::int64 position = 0;

    while (position < input.lengthInSamples)
    {
        // The last block may be short: 1000 samples in blocks of 400 are played as 400, 400 and
        // 200.
        const auto n = static_cast<int> (std::min<juce::int64> (blockSize, input.lengthInSamples - position));

        if (! input.read (buffer.getArrayOfWritePointers(), numChannels, position, n))
        {
            readAll = false;
            break;
        }

        // This is a view on the same memory, cut to n samples, so a short last block does not pass
        // on samples left from the one before.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, n);
        processor.processBlock (block, midi);
        position += n;

        // Many blocks complete no hop and bring no call. The time is worked out from the hop
        // count, not summed, so rounding does not build up: hop 3 of 512 samples at 12000 Hz ends
        // at 0.128 s.
        if (const auto hops = processor.analysePendingHops(); hops > 0)
        {
            hop.index += hops;
            hop.timeSeconds = static_cast<double> (hop.index) * hopSize() / analysisRate();
            hop.snapshot = processor.readSnapshot();
            onHop (hop);
        }
    }

    // After a failed read, position still stands at the end of the last block that was played, so
    // this is the length really heard.
    secondsPlayed = static_cast<double> (position) / input.sampleRate;
    processor.releaseResources();
    return readAll;
}
