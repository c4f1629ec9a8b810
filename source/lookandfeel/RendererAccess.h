#pragma once

// What the fills that write a software-rendered image's pixels themselves need to read of the
// renderer: its current state (target image, clip, transform, fill), which it keeps to itself.
// Tied to the JUCE internals we build against: a change there stops this compiling, it cannot
// silently draw wrong.

#include <juce_graphics/juce_graphics.h>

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
} // namespace tovrin::renderer_access
