#pragma once

#include "DemoTone.h"

#include <optional>
#include <string>
#include <vector>

/** What the command line asked for. The analysis settings are the plug-in's own parameters, with
    the plug-in's ranges and defaults. */
struct TuneOptions
{
    enum class Mode
    {
        tuneFile,
        demo,
        writeDemo,
        help,
    };

    enum class Format
    {
        text,
        csv,
        json,
    };

    Mode mode = Mode::tuneFile;
    std::string inputPath;  ///< the recording to tune
    std::string outputPath; ///< where --write-demo writes

    // The plug-in's parameters.
    float a4RefHz = 440.0f;
    int transpose = 0;
    float responseMs = 500.0f;
    float gateDb = -90.0f;
    int instrument = 0; ///< 0 guitar, 1 bass, 2 wide
    bool useFlats = false;

    // A tuning, from the instrument's list.
    int tuningChoice = 0;              ///< the host's "tuning" choice: 0 for Chromatic
    std::vector<double> offsetsCents;  ///< sweetening per string, lowest first; empty for none
    int heldStringNumber = 0;          ///< the string held (1 for the highest); 0 for none

    Format format = Format::text;
    bool summaryOnly = false;

    std::string pngPath;
    std::optional<double> pngAtSeconds; ///< empty: at the end of the audio
    float pngScale = 1.0f;
    bool steadyColour = false; ///< the window's strobe holds one colour
    bool pngStringsEditor = false; ///< the window with the editor of the tuning's strings open

    DemoTone demo;
};

/** The options, or the one-line reason why the command line is wrong. */
struct ParsedOptions
{
    std::optional<TuneOptions> options;
    std::string error;
};

/** Reads the arguments after the program name. */
ParsedOptions parseTuneOptions (const std::vector<std::string>& args);

/** The text --help prints. */
std::string tuneUsage();
