#include "OpaqueFill.h"

#include "RendererAccess.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace tovrin
{
namespace
{
    using namespace renderer_access;

    /** What a direct fill needs: the renderer's state, its clip, and the area in device pixels. */
    struct Target
    {
        SavedState* state = nullptr;
        const RectangleListClip* clip = nullptr;
        juce::Rectangle<int> device;
    };

    /** Pixels side by side, each wholly set by an opaque colour: what a copy of a filled row needs. */
    bool packsItsPixels (const juce::Image& image)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

        return data.pixelFormat != juce::Image::UnknownFormat
               && withPixelType (data.pixelFormat, [&] (auto* pixelType)
                                 { return data.pixelStride == static_cast<int> (sizeof (*pixelType)); });
    }

    /** Each rectangle of the clip within the area: its first row set pixel by pixel, as the
        renderer sets an opaque colour's, and copied to its other rows. */
    template <typename Pixel>
    void fillParts (const juce::Image::BitmapData& data, const juce::RectangleList<int>& clip, juce::Rectangle<int> device,
                    juce::PixelARGB colour)
    {
        device = device.getIntersection ({ data.width, data.height });

        for (const auto& r : clip)
        {
            const auto part = r.getIntersection (device);

            if (part.isEmpty())
                continue;

            auto* first = data.getPixelPointer (part.getX(), part.getY());
            auto* pixels = reinterpret_cast<Pixel*> (first);

            for (int i = 0; i < part.getWidth(); ++i)
                pixels[i].set (colour);

            const auto bytes = static_cast<size_t> (part.getWidth()) * sizeof (Pixel);

            for (auto y = part.getY() + 1; y < part.getBottom(); ++y)
                std::memcpy (data.getPixelPointer (part.getX(), y), first, bytes);
        }
    }

    Target targetOf (juce::Graphics& g, juce::Rectangle<int> area)
    {
        auto* state = RendererState::of (g);

        if (state == nullptr || state->clip == nullptr || ! state->fillType.isColour() || ! state->fillType.colour.isOpaque())
            return {};

        const auto* clip = dynamic_cast<const RectangleListClip*> (state->clip.get());

        if (clip == nullptr || ! packsItsPixels (state->image))
            return {};

        if (state->transform.isRotated)
            return {};

        const auto bounds = toDevice (state->transform, area.toFloat());
        // The area lies on whole pixels when each of its edges does.
        const auto left = wholePixel (bounds.getX());
        const auto top = wholePixel (bounds.getY());
        const auto right = wholePixel (bounds.getRight());
        const auto bottom = wholePixel (bounds.getBottom());

        if (! (left && top && right && bottom))
            return {};

        return { state, clip, juce::Rectangle<int>::leftTopRightBottom (*left, *top, *right, *bottom) };
    }
} // namespace

bool OpaqueFill::isDirect (juce::Graphics& g, juce::Rectangle<int> area)
{
    return targetOf (g, area).state != nullptr;
}

bool OpaqueFill::fill (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto target = targetOf (g, area);

    if (target.state == nullptr)
    {
        g.fillRect (area);
        return false;
    }

    const juce::Image::BitmapData data (target.state->image, juce::Image::BitmapData::readWrite);
    const auto colour = target.state->fillType.colour.getPixelARGB();

    withPixelType (data.pixelFormat, [&] (auto* pixelType)
                   { fillParts<std::remove_pointer_t<decltype (pixelType)>> (data, target.clip->clip, target.device, colour); });

    return true;
}
} // namespace tovrin
