#pragma once

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace pixel_probe
{
/** The opaque result of painting src with the given alpha byte over the opaque dest, by the
    compositing formula worked on paper (no rounding model of the renderer). */
inline juce::Colour over (juce::Colour dest, juce::Colour src, int alpha)
{
    const auto mix = [alpha] (juce::uint8 d, juce::uint8 s)
    {
        return static_cast<juce::uint8> (juce::roundToInt (d + (s - d) * (alpha / 255.0)));
    };
    return juce::Colour (mix (dest.getRed(), src.getRed()), mix (dest.getGreen(), src.getGreen()), mix (dest.getBlue(), src.getBlue()));
}

/** Each of the four channels within tolerance of the expected value. */
inline testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto d = [] (int a, int b)
    { return std::abs (a - b); };

    if (d (actual.getAlpha(), expected.getAlpha()) <= tolerance && d (actual.getRed(), expected.getRed()) <= tolerance
        && d (actual.getGreen(), expected.getGreen()) <= tolerance && d (actual.getBlue(), expected.getBlue()) <= tolerance)
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "pixel " << actual.toDisplayString (true) << ", expected "
                                       << expected.toDisplayString (true) << " within " << tolerance;
}

/** Every pixel of two images of one size the same, outside the excluded rectangle, or each channel
    within tolerance levels of it; on failure, how many differ, by how much at most, and the first
    few of them. */
inline testing::AssertionResult samePixels (const juce::Image& actual, const juce::Image& expected, juce::Rectangle<int> excluded = {},
                                            int tolerance = 0)
{
    int differing = 0, largest = 0;
    juce::String first;

    for (int y = 0; y < expected.getHeight(); ++y)
    {
        for (int x = 0; x < expected.getWidth(); ++x)
        {
            const auto a = actual.getPixelAt (x, y);
            const auto e = expected.getPixelAt (x, y);

            if (excluded.contains (x, y) || a == e)
                continue;

            const auto difference = juce::jmax (std::abs (a.getAlpha() - e.getAlpha()), std::abs (a.getRed() - e.getRed()),
                                                std::abs (a.getGreen() - e.getGreen()), std::abs (a.getBlue() - e.getBlue()));
            largest = juce::jmax (largest, difference);

            if (difference > tolerance && ++differing <= 3)
                first << " (" << x << ", " << y << "): " << a.toDisplayString (true) << " against " << e.toDisplayString (true) << ";";
        }
    }

    if (differing == 0)
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << differing << " pixels differ by more than " << tolerance << " (at most by " << largest
                                       << "), first at" << first;
}

/** An image of random pixels, to draw over where what lies beneath matters: opaque colours, or
    random levels in a one-channel image. */
inline juce::Image noise (juce::Image::PixelFormat format, int width, int height, juce::Random& random)
{
    juce::Image image (format, width, height, false);
    const auto opaque = format == juce::Image::SingleChannel ? 0u : 0xff000000u;

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour (static_cast<juce::uint32> (random.nextInt()) | opaque));

    return image;
}

/** The pixel at (x, y) of the image, with its position in any failure message. */
#define EXPECT_PIXEL(image, x, y, expected, tolerance) \
    EXPECT_TRUE (pixel_probe::near ((image).getPixelAt (x, y), (expected), (tolerance))) << "at (" << (x) << ", " << (y) << ")"
} // namespace pixel_probe
