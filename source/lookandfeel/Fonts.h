#pragma once

#include "FontFamilyCache.h"

#include <juce_graphics/juce_graphics.h>

namespace tovrin
{
/** Monospaced families in priority order. */
const juce::StringArray& monoCandidates();

/** Sans-serif families in priority order. */
const juce::StringArray& sansCandidates();

/** The process-wide choice among monoCandidates(); the framework's "<Monospaced>" when none is installed. */
FontFamilyCache& monoFamilyCache();

/** The process-wide choice among sansCandidates(); the framework's "<Sans-Serif>" when none is installed. */
FontFamilyCache& sansFamilyCache();

/** The chosen monospaced family; searched for on first use. Message thread. */
const juce::String& monoFamily();

/** The chosen sans-serif family; searched for on first use. Message thread. */
const juce::String& sansFamily();

/** A plain monospaced font for a nominal size: its height is size x 1.12. Message thread. */
juce::Font monoFont (float size);

/** A sans-serif font for a nominal size: its height is size x 1.15; bold or plain. Message thread. */
juce::Font sansFont (float size, bool bold = false);

/** The header typeface, made once per process from the embedded "Audiowide-Regular.ttf" bytes
    (never looked up among the installed fonts). Message thread. */
juce::Typeface::Ptr headerTypeface();
} // namespace tovrin
