#include "ShapeCache.h"

#include "RendererAccess.h"

namespace tovrin
{
using namespace renderer_access;

ShapeCache::ShapeCache() = default;
ShapeCache::~ShapeCache() = default;

const juce::EdgeTable* ShapeCache::tableFor (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType* type)
{
    const auto* state = RendererState::of (g);

    if (state == nullptr)
        return nullptr;

    // The transform the renderer applies to a path drawn with no transform of its own.
    const auto transform = state->transform.getTransformWith ({});
    const auto sameStroke = type == nullptr ? ! keptStroke.has_value() : (keptStroke.has_value() && *keptStroke == *type);

    if (table != nullptr && sameStroke && transform == keptTransform && path == keptPath)
        return table.get();

    table.reset();
    pieces.clear();
    keptPath = path;
    keptTransform = transform;
    keptStroke.reset();

    if (type != nullptr)
        keptStroke = *type;

    // The stroke is made as the renderer makes it: in the path's own coordinates, as fine as the
    // device's pixels need.
    juce::Path stroked;

    if (type != nullptr)
        type->createStrokedPath (stroked, path, {}, state->transform.getPhysicalPixelScaleFactor());

    const auto& shape = type != nullptr ? stroked : path;
    const auto bounds = shape.getBoundsTransformed (transform);

    if (! (isSensible (bounds.getX()) && isSensible (bounds.getY()) && isSensible (bounds.getRight()) && isSensible (bounds.getBottom())))
        return nullptr;

    // Wider than the shape by a pixel all round, so that no edge is pulled in to the table's
    // sides: a clip then cuts it exactly at its own edges.
    table = std::make_unique<juce::EdgeTable> (bounds.getSmallestIntegerContainer().expanded (1), shape, transform);
    table->optimiseTable();
    return table.get();
}

const juce::EdgeTable* ShapeCache::pieceFor (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType* type,
                                             juce::Rectangle<int> within)
{
    const auto* whole = tableFor (g, path, type);

    if (whole == nullptr)
        return nullptr;

    // The rectangle in device pixels as the renderer clips to it.
    const auto& transform = RendererState::of (g)->transform;

    if (transform.isRotated)
        return nullptr;

    const auto device = transform.isOnlyTranslated ? transform.translated (within) : transform.transformed (within);

    for (const auto& piece : pieces)
        if (piece.device == device)
            return &piece.table;

    juce::EdgeTable cut (device.getIntersection (whole->getMaximumBounds()));
    cut.clipToEdgeTable (*whole);
    cut.optimiseTable();
    pieces.push_back ({ device, std::move (cut) });
    return &pieces.back().table;
}

bool ShapeCache::fillFrom (juce::Graphics& g, const juce::EdgeTable* table)
{
    if (table != nullptr)
        RendererState::of (g)->fillEdgeTable (*table, 0.0f, 0);

    return table != nullptr;
}

bool ShapeCache::fill (juce::Graphics& g, const juce::Path& path, juce::Rectangle<int> within)
{
    return fillFrom (g, pieceFor (g, path, nullptr, within));
}

bool ShapeCache::stroke (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type, juce::Rectangle<int> within)
{
    return path.isEmpty() || fillFrom (g, pieceFor (g, path, &type, within));
}

void ShapeCache::fill (juce::Graphics& g, const juce::Path& path)
{
    if (! fillFrom (g, tableFor (g, path, nullptr)))
        g.fillPath (path);
}

void ShapeCache::stroke (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type)
{
    if (! path.isEmpty() && ! fillFrom (g, tableFor (g, path, &type)))
        g.strokePath (path, type);
}

bool ShapeCache::clipTo (juce::Graphics& g, const juce::Path& path)
{
    // A save the caller asked for is made only when the state next changes: make it now, so that
    // the clip below is undone with it. The origin moved by nothing changes nothing else.
    g.setOrigin (juce::Point<int>());

    const auto* shape = tableFor (g, path, nullptr);

    if (shape == nullptr)
        return g.reduceClipRegion (path);

    auto* state = RendererState::of (g);

    if (state->clip != nullptr)
    {
        state->cloneClipIfMultiplyReferenced();
        state->clip = state->clip->clipToEdgeTable (*shape);
    }

    return state->clip != nullptr;
}
} // namespace tovrin
