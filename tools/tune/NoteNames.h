#pragma once

#include <optional>
#include <string>

/** Note names as the tuner shows them: a pitch class with sharps or flats and the octave, note
    numbers counted as MIDI notes (69 is A4, C4 is 60). */
namespace NoteNames
{
/** "A2", "C#3" or "Db3"; "-" for a negative note number (no note). */
inline std::string name (int noteNumber, bool useFlats)
{
    static const char* const sharps[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    static const char* const flats[] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    constexpr int notesPerOctave = 12;

    if (noteNumber < 0)
        return "-";

    const auto& names = useFlats ? flats : sharps;
    return std::string (names[noteNumber % notesPerOctave]) + std::to_string (noteNumber / notesPerOctave - 1);
}

/** Parses "A2", "c#3", "Bb1" or "E-1" into a note number; nothing when the text is not a note. */
inline std::optional<int> parse (const std::string& text)
{
    constexpr int notesPerOctave = 12;
    static const int letterClass[] = { 9, 11, 0, 2, 4, 5, 7 }; // A B C D E F G

    if (text.empty())
        return std::nullopt;

    const auto letter = static_cast<char> (text[0] >= 'a' ? text[0] - 'a' + 'A' : text[0]);
    if (letter < 'A' || letter > 'G')
        return std::nullopt;

    auto pitchClass = letterClass[letter - 'A'];
    size_t pos = 1;

    if (pos < text.size() && (text[pos] == '#' || text[pos] == 'b'))
    {
        pitchClass += text[pos] == '#' ? 1 : -1;
        ++pos;
    }

    const auto octaveText = text.substr (pos);
    if (octaveText.empty() || octaveText.size() > 3)
        return std::nullopt;

    size_t digitsFrom = octaveText[0] == '-' ? 1 : 0;
    if (digitsFrom >= octaveText.size())
        return std::nullopt;

    for (auto i = digitsFrom; i < octaveText.size(); ++i)
        if (octaveText[i] < '0' || octaveText[i] > '9')
            return std::nullopt;

    const auto octave = std::stoi (octaveText);
    const auto note = (octave + 1) * notesPerOctave + pitchClass;
    return note >= 0 ? std::optional<int> (note) : std::nullopt;
}
} // namespace NoteNames
