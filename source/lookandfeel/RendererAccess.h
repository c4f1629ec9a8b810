#pragma once

// What the fills that write a software-rendered image's pixels themselves need to read of the
// renderer: its current state (target image, clip, transform, fill), which it keeps to itself.
// Tied to the JUCE internals we build against: a change there stops this compiling, it cannot
// silently draw wrong.

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <optional>

namespace tovrin::renderer_access
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
using EdgeTableClip = juce::RenderingHelpers::ClipRegions::EdgeTableRegion<SavedState>;
using RectangleListClip = juce::RenderingHelpers::ClipRegions::RectangleListRegion<SavedState>;
using Transform = juce::RenderingHelpers::TranslationOrTransform;

// A class derived from the renderer may name its state member, and the pointer to that member
// reads any renderer's.
struct RendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    /** The state of the software renderer behind g; null for any other context. */
    static SavedState* of (juce::Graphics& g)
    {
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());

        if (renderer == nullptr)
            return nullptr;

        constexpr auto stackMember = &RendererState::stack;
        return (renderer->*stackMember).operator->();
    }
};

/** A rectangle in device pixels, as the renderer's fillRect places it. */
inline juce::Rectangle<float> toDevice (const Transform& transform, juce::Rectangle<float> r)
{
    return transform.isOnlyTranslated ? transform.translated (r) : transform.boundsAfterTransform (r);
}

/** A coordinate the renderer's 1/256-pixel arithmetic takes without overflow. */
inline bool isSensible (float v)
{
    return std::isfinite (v) && std::abs (v) < 1.0e6f;
}

/** A device coordinate the renderer takes as a whole pixel's edge (it takes edges to 1/256 of a
    pixel): that pixel, else none. */
inline std::optional<int> wholePixel (float v)
{
    if (! isSensible (v))
        return {};

    const auto units = juce::roundToInt (v * 256.0f);

    if (units % 256 != 0)
        return {};

    return units / 256;
}

/** Calls f with a null pointer of the pixel type the renderer fills an image of this format
    with (a one-channel image's for any format it does not know). */
template <typename Function>
decltype (auto) withPixelType (juce::Image::PixelFormat format, Function&& f)
{
    switch (format)
    {
        case juce::Image::ARGB:
            return f (static_cast<juce::PixelARGB*> (nullptr));
        case juce::Image::RGB:
            return f (static_cast<juce::PixelRGB*> (nullptr));
        case juce::Image::SingleChannel:
        case juce::Image::UnknownFormat:
        default:
            return f (static_cast<juce::PixelAlpha*> (nullptr));
    }
}
} // namespace tovrin::renderer_access
