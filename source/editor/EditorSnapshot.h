#pragma once

#include <juce_core/juce_core.h>

class TovrinStrobeAudioProcessor;

/** Renders the tuner's window, as it would look showing the processor's latest result, into a
    PNG file.

    Creates an editor for the processor, runs a second's worth of 16 ms display refreshes on a
    simulated clock (so the strobe band has eased to the latest snapshot and the picture does not
    depend on how fast this machine is), renders the whole window at scale (1 gives 532 x 726
    pixels, 2 gives 1064 x 1452) and writes it to file, replacing any file there. The PNG is
    written to a hidden file beside the target and renamed into place, so a failed write leaves
    the target as it was.

    While the processor's analysis thread is stopped, its latest snapshot counts as live for that
    second (it is published again on each refresh).

    withStringsEditor: the editor of the tuning's strings open beside the tuning's name, as a click
    on the menu's last item opens it (no effect in the chromatic scale).

    Returns false when scale is not a positive number or the file cannot be written.

    Message thread. Needs JUCE's GUI support initialised (juce::ScopedJuceInitialiser_GUI) but no
    display: the window is drawn into an image, never shown.
*/
bool renderEditorPng (TovrinStrobeAudioProcessor& processor, const juce::File& file, float scale, bool withStringsEditor = false);
