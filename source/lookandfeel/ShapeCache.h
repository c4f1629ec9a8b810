#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <optional>
#include <vector>

namespace tovrin
{
/** Fills a path, strokes it or clips to it, with the very pixels Graphics::fillPath, strokePath
    and reduceClipRegion give, from the shape's edge table in device pixels: made on the first
    paint, and kept from paint to paint while the path, the stroke and the transform stay the same.
    Turning a path into an edge table is most of what those calls cost for a shape that never
    moves.

    The pixels are the same wherever the clip's bounds hold the whole shape. Where a clip's right
    side cuts through it, the renderer's own table pulls the shape's edges beyond the cut in to
    the clip's last column, which then comes out a shade short of its coverage; this table does
    not.

    On any other context than the software renderer, and for a shape too far out for the
    renderer's arithmetic, the Graphics calls do it. One object per shape: a second shape in turn
    makes the table again each time.

    Message thread, within paints.
*/
class ShapeCache
{
public:
    ShapeCache();
    ~ShapeCache();

    /** g.fillPath (path). */
    void fill (juce::Graphics& g, const juce::Path& path);

    /** g.strokePath (path, type). */
    void stroke (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type);

    /** The pixels g.fillPath (path) gives within a rectangle (g's coordinates, the pixels the
        renderer clips that rectangle to) and nothing outside it, from a piece of the table kept
        as well: drawing a shape piece by piece gives the pixels of drawing it whole. False, with
        nothing drawn, on any other context than the software renderer, with a turned transform,
        and for a shape too far out. */
    bool fill (juce::Graphics& g, const juce::Path& path, juce::Rectangle<int> within);

    /** Likewise for g.strokePath (path, type). */
    bool stroke (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type, juce::Rectangle<int> within);

    /** g.reduceClipRegion (path): false when nothing of the clip is left. */
    bool clipTo (juce::Graphics& g, const juce::Path& path);

private:
    /** The table for the shape in g's transform, made anew when the shape or the transform
        differs from the one kept; null where the Graphics call must do it. */
    const juce::EdgeTable* tableFor (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType* type);

    /** Fills the table (device pixels) in g's colour and clip; false, with nothing drawn, for none. */
    static bool fillFrom (juce::Graphics& g, const juce::EdgeTable* table);

    /** The table's piece within the rectangle, kept with it; null as for drawing within. */
    const juce::EdgeTable* pieceFor (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType* type, juce::Rectangle<int> within);

    struct Piece
    {
        juce::Rectangle<int> device;
        juce::EdgeTable table;
    };

    juce::Path keptPath;
    std::optional<juce::PathStrokeType> keptStroke;
    juce::AffineTransform keptTransform;
    std::unique_ptr<juce::EdgeTable> table;
    std::vector<Piece> pieces; ///< of the kept table

    JUCE_DECLARE_NON_COPYABLE (ShapeCache)
};
} // namespace tovrin
