#include "StripeFill.h"

#include "RendererAccess.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace tovrin
{
namespace
{
    using namespace renderer_access;

    using Way = StripeFill::Way;

    // One row of one stripe, [x1, x2) at the row's level, as the renderer's edge-table walk hands it
    // to its filler: a first pixel with its share, a run at the level, a last pixel with its share.
    template <typename Filler>
    void fillRowOfStripe (Filler& filler, int x1, int x2, int level)
    {
        constexpr int unit = 256;
        auto x = x1;
        auto share = 0;
        const auto endOfRun = x2 / unit;

        if (endOfRun == x / unit)
        {
            share += (x2 - x) * level;
        }
        else
        {
            share += (unit - (x & (unit - 1))) * level;
            share /= unit;
            x /= unit;

            if (share > 0)
            {
                if (share >= 255)
                    filler.handleEdgeTablePixelFull (x);
                else
                    filler.handleEdgeTablePixel (x, share);
            }

            if (level > 0)
            {
                const auto count = endOfRun - ++x;

                if (count > 0)
                    filler.handleEdgeTableLine (x, count, level);
            }

            share = (x2 & (unit - 1)) * level;
        }

        share /= unit;

        if (share > 0)
        {
            x = x2 / unit;

            if (share >= 255)
                filler.handleEdgeTablePixelFull (x);
            else
                filler.handleEdgeTablePixel (x, share);
        }
    }

    /** The rows of a band of stripes that share their top and bottom: the rectangle's first row, whole
        rows and last row, each with its level in 1/255, restricted to the clip's rows. */
    struct Rows
    {
        int top = 0;    ///< device row of the first
        int first = 0;  ///< 1/256 of a row into the first row where the stripes start
        int bottom = 0; ///< 1/256 of a row, from the first row's top, where they end

        int count() const noexcept { return bottom / 256 + 1; }

        int level (int row) const noexcept
        {
            const auto last = bottom / 256;

            if (last == 0)
                return bottom - first;
            if (row == 0)
                return 255 - (first & 255);
            if (row == last)
                return bottom & 255;
            return 255;
        }

        bool operator== (const Rows& o) const noexcept { return top == o.top && first == o.first && bottom == o.bottom; }
    };

    /** The renderer's own solid-colour filler, but a run that blends works out the blend only where
        the pixel beneath differs from the one before: over the plain field under the stripes that is
        once a run instead of once a pixel. */
    template <typename Pixel>
    struct RunFiller
    {
        RunFiller (const juce::Image::BitmapData& d, juce::PixelARGB c)
            : data (d), colour (c), pixels (d, c) {}

        void setEdgeTableYPos (int y) noexcept
        {
            pixels.setEdgeTableYPos (y);
            line = data.getLinePointer (y);
        }

        void handleEdgeTablePixel (int x, int share) noexcept
        {
            if constexpr (std::is_same_v<Pixel, juce::PixelAlpha>)
                pixels.handleEdgeTablePixel (x, share);
            else
                blendRemembered (x, share, [this, x, share]
                                 { pixels.handleEdgeTablePixel (x, share); });
        }

        void handleEdgeTablePixelFull (int x) noexcept
        {
            if constexpr (std::is_same_v<Pixel, juce::PixelAlpha>)
                pixels.handleEdgeTablePixelFull (x);
            else
                blendRemembered (x, fullPixel, [this, x]
                                 { pixels.handleEdgeTablePixelFull (x); });
        }

        void handleEdgeTableLine (int x, int width, int level) noexcept
        {
            if (level != runLevel)
            {
                runColour = colour;
                runColour.multiplyAlpha (level);
                runLevel = level;
                remembered = false;
            }

            // An opaque run replaces what is beneath, and a one-channel image is the renderer's alone.
            if constexpr (std::is_same_v<Pixel, juce::PixelAlpha>)
            {
                pixels.handleEdgeTableLine (x, width, level);
            }
            else
            {
                if (runColour.getAlpha() >= 0xff)
                {
                    pixels.handleEdgeTableLine (x, width, level);
                    return;
                }

                const auto stride = data.pixelStride;

                for (auto* p = line + x * stride; width > 0; --width, p += stride)
                {
                    if (remembered && std::memcmp (p, &beneath, sizeof (Pixel)) == 0)
                    {
                        std::memcpy (p, &blended, sizeof (Pixel));
                        continue;
                    }

                    std::memcpy (&beneath, p, sizeof (Pixel));
                    auto* dest = reinterpret_cast<Pixel*> (p);
                    dest->blend (runColour);
                    std::memcpy (&blended, p, sizeof (Pixel));
                    remembered = true;
                }
            }
        }

        // The stripes' edge pixels repeat row after row over the same field: each share of
        // coverage remembers the last pixel it was drawn over and what that gave.
        static constexpr int fullPixel = 256;

        struct Remembered
        {
            bool valid = false;
            Pixel beneath, blended;
        };

        template <typename Draw>
        void blendRemembered (int x, int share, Draw&& draw) noexcept
        {
            auto* p = line + x * data.pixelStride;
            auto& r = edges[static_cast<size_t> (share)];

            if (r.valid && std::memcmp (p, &r.beneath, sizeof (Pixel)) == 0)
            {
                std::memcpy (p, &r.blended, sizeof (Pixel));
                return;
            }

            std::memcpy (&r.beneath, p, sizeof (Pixel));
            draw();
            std::memcpy (&r.blended, p, sizeof (Pixel));
            r.valid = true;
        }

        std::array<Remembered, fullPixel + 1> edges {};
        const juce::Image::BitmapData& data;
        const juce::PixelARGB colour;
        juce::RenderingHelpers::EdgeTableFillers::SolidColour<Pixel, false> pixels;
        juce::uint8* line = nullptr;
        int runLevel = -1;
        juce::PixelARGB runColour;
        bool remembered = false;
        Pixel beneath, blended;
    };

    /** The device pixels wholly inside a rectangle, as the renderer takes its edges: to 1/256. */
    juce::Rectangle<int> wholePixelsWithin (juce::Rectangle<float> r)
    {
        if (! (isSensible (r.getX()) && isSensible (r.getY()) && isSensible (r.getRight()) && isSensible (r.getBottom())))
            return {};

        const auto in = [] (float v)
        { return static_cast<int> (std::ceil (static_cast<float> (juce::roundToInt (v * 256.0f)) / 256.0f)); };
        const auto out = [] (float v)
        { return static_cast<int> (std::floor (static_cast<float> (juce::roundToInt (v * 256.0f)) / 256.0f)); };
        const auto area = juce::Rectangle<int>::leftTopRightBottom (in (r.getX()), in (r.getY()), out (r.getRight()), out (r.getBottom()));
        return area.getWidth() > 0 && area.getHeight() > 0 ? area : juce::Rectangle<int>();
    }

    template <typename Pixel, typename Spans, typename Ways>
    void fillRows (const juce::Image::BitmapData& data, juce::PixelARGB colour, const Rows& rows, juce::Rectangle<int> rowsDrawn,
                   juce::Rectangle<int> plain, const Spans& spans, const Ways& ways, std::vector<juce::uint8>& beneath,
                   std::vector<juce::uint8>& drawn)
    {
        RunFiller<Pixel> filler (data, colour);

        const auto from = std::max (0, rowsDrawn.getY() - rows.top);
        const auto to = std::min (rows.count(), rowsDrawn.getBottom() - rows.top);

        // The columns the stripes of the pass touch, their last pixels' shares included (none when a
        // stripe ends on a pixel's edge).
        auto firstColumn = std::numeric_limits<int>::max();
        auto endColumn = std::numeric_limits<int>::min();
        for (size_t i = 0; i < spans.size(); ++i)
            if (ways[i] == Way::onePass)
            {
                firstColumn = std::min (firstColumn, spans[i].x1 / 256);
                endColumn = std::max (endColumn, (spans[i].x2 + 255) / 256);
            }
        firstColumn = std::max (firstColumn, 0);
        endColumn = std::min (endColumn, data.width);
        const auto bytes = static_cast<size_t> (std::max (0, endColumn - firstColumn) * data.pixelStride);
        auto haveModel = false;
        // Rows over pixels the caller knows to be of one colour are alike without a look.
        const auto plainColumns = plain.getX() <= firstColumn && endColumn <= plain.getRight();
        const auto isPlain = [&] (int y)
        { return plainColumns && plain.getY() <= y && y < plain.getBottom(); };
        auto modelIsPlain = false;
        beneath.resize (bytes);
        drawn.resize (bytes);

        for (int row = from; row < to; ++row)
        {
            const auto level = rows.level (row);

            if (level <= 0)
                continue;

            // Every whole row of a band over a plain field comes out the same: a row that lies
            // over the same pixels as the model row takes a copy of what the stripes made of it.
            const auto y = rows.top + row;
            auto* pixels = bytes > 0 ? data.getPixelPointer (firstColumn, y) : nullptr;
            const auto whole = level == 255 && pixels != nullptr;

            if (whole && haveModel && ((modelIsPlain && isPlain (y)) || std::memcmp (pixels, beneath.data(), bytes) == 0))
            {
                std::memcpy (pixels, drawn.data(), bytes);
                continue;
            }

            if (whole)
            {
                std::memcpy (beneath.data(), pixels, bytes);
                modelIsPlain = isPlain (y);
            }

            filler.setEdgeTableYPos (y);

            for (size_t i = 0; i < spans.size(); ++i)
                if (ways[i] == Way::onePass)
                    fillRowOfStripe (filler, spans[i].x1, spans[i].x2, level);

            if (whole)
            {
                std::memcpy (drawn.data(), pixels, bytes);
                haveModel = true;
            }
        }
    }

    /** Follows the renderer's walk over an edge table and tells whether it covered every pixel of
        the area, row after row, in full. */
    struct WholeCheck
    {
        explicit WholeCheck (juce::Rectangle<int> a)
            : area (a) {}

        void setEdgeTableYPos (int y) noexcept
        {
            endRow();
            row = y;
            nextX = area.getX();
        }

        void handleEdgeTablePixel (int, int) noexcept { whole = false; }
        void handleEdgeTablePixelFull (int x) noexcept { take (x, 1); }
        void handleEdgeTableLine (int x, int width, int level) noexcept
        {
            if (level < 255)
                whole = false;
            take (x, width);
        }
        void handleEdgeTableLineFull (int x, int width) noexcept { take (x, width); }

        bool isWhole() noexcept
        {
            endRow();
            return whole && rowsSeen == area.getHeight();
        }

    private:
        void take (int x, int width) noexcept
        {
            whole = whole && x == nextX;
            nextX = x + width;
        }

        void endRow() noexcept
        {
            if (row == noRow)
                return;

            whole = whole && nextX == area.getRight() && row == area.getY() + rowsSeen;
            ++rowsSeen;
            row = noRow;
        }

        static constexpr int noRow = std::numeric_limits<int>::min();
        juce::Rectangle<int> area;
        int row = noRow, nextX = 0, rowsSeen = 0;
        bool whole = true;
    };

    /** Tells whether the renderer's walk over an edge table covers any pixel at all. */
    struct AnyCheck
    {
        void setEdgeTableYPos (int) noexcept {}
        void handleEdgeTablePixel (int, int) noexcept { any = true; }
        void handleEdgeTablePixelFull (int) noexcept { any = true; }
        void handleEdgeTableLine (int, int, int) noexcept { any = true; }
        void handleEdgeTableLineFull (int, int) noexcept { any = true; }

        bool any = false;
    };

    /** Walks the renderer's way over the clip within the area, handing each run to the check. */
    template <typename Check>
    Check walk (const juce::EdgeTable& clip, juce::Rectangle<int> area, Check check)
    {
        juce::EdgeTable probe (area);
        probe.clipToEdgeTable (clip);
        probe.iterate (check);
        return check;
    }

    /** Whether the clip leaves out every pixel of the area. */
    bool isEmpty (const juce::EdgeTable& clip, juce::Rectangle<int> area)
    {
        return area.isEmpty() || ! walk (clip, area, AnyCheck {}).any;
    }

    /** Whether the clip covers every pixel of the area in full. */
    bool isWhole (const juce::EdgeTable& clip, juce::Rectangle<int> area)
    {
        return walk (clip, area, WholeCheck (area)).isWhole();
    }
} // namespace

StripeFill::StripeFill (juce::Graphics& g, juce::Rectangle<float> whole, juce::Rectangle<float> field, bool onePassAllowed)
{
    auto* state = onePassAllowed ? RendererState::of (g) : nullptr;

    if (state == nullptr || state->clip == nullptr || state->transform.isRotated)
        return;

    const auto* list = dynamic_cast<const RectangleListClip*> (state->clip.get());

    if (list == nullptr)
        return;

    const auto device = toDevice (state->transform, whole);

    if (! (isSensible (device.getX()) && isSensible (device.getY()) && isSensible (device.getRight()) && isSensible (device.getBottom())))
        return;

    if (! list->clip.containsRectangle (device.getSmallestIntegerContainer()))
        return;

    // A device pixel in from every side, clear of the partly covered pixels along its edges.
    wholePixels = juce::Rectangle<int>::leftTopRightBottom (static_cast<int> (std::ceil (device.getX())) + 1,
                                                            static_cast<int> (std::ceil (device.getY())) + 1,
                                                            static_cast<int> (std::floor (device.getRight())) - 1,
                                                            static_cast<int> (std::floor (device.getBottom())) - 1);

    if (wholePixels.getWidth() <= 0 || wholePixels.getHeight() <= 0)
        return;

    transformAtStart = state->transform.getTransform();
    onePass = true;

    // The field's sides, where they lie on whole pixels.
    const auto sides = toDevice (state->transform, field);
    const auto left = wholePixel (sides.getX());
    const auto right = wholePixel (sides.getRight());

    if (left && right && *left < *right)
        fieldColumns = { *left, *right };
}

bool StripeFill::fill (juce::Graphics& g, juce::Rectangle<int> band, const std::vector<float>& xs, float top, float width, float height,
                       juce::Rectangle<int> plainBeneath)
{
    if (onePass && fillInOnePass (g, band, xs, top, width, height, plainBeneath))
        return true;

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (band);

    for (const auto x : xs)
        g.fillRect (juce::Rectangle<float> (x, top, width, height));

    return false;
}

bool StripeFill::fillInOnePass (juce::Graphics& g, juce::Rectangle<int> band, const std::vector<float>& xs, float top, float width, float height,
                                juce::Rectangle<int> plainBeneath)
{
    auto* state = RendererState::of (g);

    if (state == nullptr || state->clip == nullptr || ! state->fillType.isColour() || state->transform.getTransform() != transformAtStart)
        return false;

    const auto* clip = dynamic_cast<const EdgeTableClip*> (state->clip.get());

    if (clip == nullptr)
        return false;

    // The clip's bounds are its largest extent, not a tight one. The band is not in the clip: the
    // pass keeps to the band's rows and columns as the renderer places them, which must lie where
    // the clip is whole; only the stripes the renderer draws are clipped to the band.
    const auto clipBounds = clip->edgeTable.getMaximumBounds();
    const auto bandRows = state->transform.isOnlyTranslated ? state->transform.translated (band) : state->transform.transformed (band);

    if (bandRows.getY() < wholePixels.getY() || bandRows.getBottom() > wholePixels.getBottom())
        return false;

    // The band cuts the clip's columns as well as its rows: a stripe is in the one pass only
    // within both, and there the clip must be whole, every pixel of it.
    const auto columns = wholePixels.getHorizontalRange().getIntersectionWith (bandRows.getHorizontalRange());
    auto passArea = juce::Rectangle<int> (columns.getStart(), bandRows.getY(), columns.getLength(), bandRows.getHeight())
                        .getIntersection (clipBounds);

    // Across the whole field, when the clip covers the band's rows there in full and nothing
    // beside it: a stripe over a side is cut there, as the clip cuts it.
    auto cutAtSides = false;

    if (! fieldColumns.isEmpty())
    {
        // Within the band, which cuts the stripes at its own sides.
        const auto rowsInClip = bandRows.getVerticalRange().getIntersectionWith (clipBounds.getVerticalRange());
        const auto bandColumns = bandRows.getHorizontalRange().getIntersectionWith (clipBounds.getHorizontalRange());
        const auto acrossColumns = fieldColumns.getIntersectionWith (bandColumns);
        const juce::Rectangle<int> across (acrossColumns.getStart(), rowsInClip.getStart(), acrossColumns.getLength(), rowsInClip.getLength());
        const auto besideLeft = juce::Rectangle<int>::leftTopRightBottom (bandColumns.getStart(), across.getY(), across.getX(), across.getBottom());
        const auto besideRight = juce::Rectangle<int>::leftTopRightBottom (across.getRight(), across.getY(), bandColumns.getEnd(), across.getBottom());

        if (! across.isEmpty() && isWhole (clip->edgeTable, across) && isEmpty (clip->edgeTable, besideLeft)
            && isEmpty (clip->edgeTable, besideRight))
        {
            passArea = across;
            cutAtSides = true;
        }
    }

    if (passArea.isEmpty() || ! (cutAtSides || isWhole (clip->edgeTable, passArea)))
        return false;

    // Each stripe as the renderer's fillRect takes it: into device pixels, cut to the clip's
    // bounds, then its edges to 1/256 of a pixel.
    const auto bounds = clipBounds.toFloat();
    const auto left = passArea.getX() * 256;
    const auto right = passArea.getRight() * 256;

    spans.assign (xs.size(), {});
    ways.assign (xs.size(), Way::none);

    Rows rows;
    auto haveRows = false;
    auto lastPixel = std::numeric_limits<int>::min();
    auto anyInPass = false;

    for (size_t i = 0; i < xs.size(); ++i)
    {
        const juce::Rectangle<float> r (xs[i], top, width, height);

        if (r.isEmpty())
            continue;

        const auto clipped = bounds.getIntersection (toDevice (state->transform, r));

        if (clipped.isEmpty())
            continue;

        auto x1 = juce::roundToInt (256.0f * clipped.getX());
        auto x2 = juce::roundToInt (256.0f * clipped.getRight());

        if (cutAtSides)
        {
            x1 = std::max (x1, left);
            x2 = std::min (x2, right);
        }

        Rows here;
        here.top = juce::roundToInt (clipped.getY() * 256.0f) / 256;
        here.first = juce::roundToInt (256.0f * clipped.getY()) - here.top * 256;
        here.bottom = juce::roundToInt (256.0f * clipped.getBottom()) - here.top * 256;

        if (x2 <= x1 || here.bottom <= here.first)
            continue;

        // Every stripe has the same rows, and no two share a pixel: then the order in which
        // their pixels are drawn cannot matter.
        if (haveRows && ! (here == rows))
            return false;

        if (x1 / 256 <= lastPixel)
            return false;

        rows = here;
        haveRows = true;
        lastPixel = x2 / 256;
        spans[i] = { x1, x2 };

        const auto inside = x1 >= left && x2 <= right;
        ways[i] = inside ? Way::onePass : Way::fillRect;
        anyInPass = anyInPass || inside;
    }

    if (std::find (ways.begin(), ways.end(), Way::fillRect) != ways.end())
    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (band);

        for (size_t i = 0; i < xs.size(); ++i)
            if (ways[i] == Way::fillRect)
                g.fillRect (juce::Rectangle<float> (xs[i], top, width, height));
    }

    // The state the renderer saved and restored around those is another object now.
    state = RendererState::of (g);

    if (! anyInPass)
        return true;

    const auto rowsDrawn = passArea;
    // What the caller knows of the pixels beneath holds only where it could draw them: within the
    // clip, as the pass is.
    const auto plain = plainBeneath.isEmpty() ? juce::Rectangle<int>()
                                              : wholePixelsWithin (toDevice (state->transform, plainBeneath.toFloat())).getIntersection (passArea);
    const juce::Image::BitmapData data (state->image, juce::Image::BitmapData::readWrite);
    const auto colour = state->fillType.colour.getPixelARGB();

    withPixelType (data.pixelFormat, [&] (auto* pixelType)
                   {
                       using Pixel = std::remove_pointer_t<decltype (pixelType)>;
                       fillRows<Pixel> (data, colour, rows, rowsDrawn, plain, spans, ways, modelBeneath, modelDrawn); });

    return true;
}
} // namespace tovrin
