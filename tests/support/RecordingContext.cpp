/*
 * Stands in for a real JUCE renderer: each drawing call is stored in a list that can be searched
 * afterwards, and no pixels are made. Transform and clip calls update the current state; a drawing
 * call then takes a copy of the fill, opacity and clip flag through begin(), adds its own geometry
 * and is appended by record(). Geometry is stored after the current transform, so calls made under
 * different origins can be compared directly. The clip is kept as a single rectangle in those same
 * coordinates, and recorded areas are not cut to it.
 */
#include "RecordingContext.h"

juce::Colour RecordingContext::Call::colour() const
{
    // A gradient is represented by its first colour alone. The opacity is recorded apart from the
    // fill, so it is multiplied in here: alpha 0.8 at opacity 0.5 gives 0.4.
    const auto base = fill.isGradient() ? fill.gradient->getColour (0) : fill.colour;
    return base.withMultipliedAlpha (opacity);
}

RecordingContext::RecordingContext (juce::Rectangle<int> bounds, float physicalPixelScale)
    : pixelScale (physicalPixelScale)
{
    state.clip = bounds.toFloat();
}

std::vector<RecordingContext::Call> callsWhere (const std::vector<RecordingContext::Call>& calls,
                                                const std::function<bool (const RecordingContext::Call&)>& predicate)
{
    std::vector<RecordingContext::Call> result;

    for (const auto& call : calls)
        if (predicate (call))
            result.push_back (call);

    return result;
}

std::vector<uint16_t> glyphIdsOf (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement arrangement;
    arrangement.addLineOfText (font, text, 0.0f, 0.0f);

    // The tiny bounds lose no glyphs, because drawGlyphs() records without looking at the clip.
    // Text drawn in several runs gives several calls, whose ids are joined in drawing order below.
    RecordingContext context ({ 0, 0, 1, 1 });
    {
        juce::Graphics g (context);
        arrangement.draw (g);
    }

    std::vector<uint16_t> ids;

    for (const auto& call : context.calls)
        ids.insert (ids.end(), call.glyphIds.begin(), call.glyphIds.end());

    return ids;
}

void RecordingContext::setOrigin (juce::Point<int> o)
{
    // The new step goes before the existing transform, so it is measured in the caller's units:
    // under a scale of 2, an origin of (10, 0) moves the drawing by 20.
    state.transform = juce::AffineTransform::translation (o.toFloat()).followedBy (state.transform);
}

void RecordingContext::addTransform (const juce::AffineTransform& t)
{
    state.transform = t.followedBy (state.transform);
}

bool RecordingContext::clipToRectangle (const juce::Rectangle<int>& r)
{
    state.clip = state.clip.getIntersection (r.toFloat().transformedBy (state.transform));
    return ! state.clip.isEmpty();
}

bool RecordingContext::clipToRectangleList (const juce::RectangleList<int>& list)
{
    // Uses the box around the whole list, so gaps between its rectangles count as inside the clip.
    return clipToRectangle (list.getBounds());
}

void RecordingContext::clipToPath (const juce::Path& p, const juce::AffineTransform& t)
{
    // Only the path's bounds narrow the clip; the flag tells later calls that the true clip may be
    // smaller.
    state.clip = state.clip.getIntersection (p.getBoundsTransformed (t.followedBy (state.transform)));
    state.clippedToPath = true;
}

void RecordingContext::clipToImageAlpha (const juce::Image& image, const juce::AffineTransform& t)
{
    // Graphics fills an image's alpha channel by clipping to it and filling the clip: remember
    // where the image went, so the fill that follows can be recorded as what it is.
    state.clip = state.clip.getIntersection (image.getBounds().toFloat().transformedBy (t.followedBy (state.transform)));
    state.clippedToPath = true;
    imageClip = image.getBounds().toFloat().transformedBy (t.followedBy (state.transform));
}

bool RecordingContext::clipRegionIntersects (const juce::Rectangle<int>& r)
{
    return state.clip.intersects (r.toFloat().transformedBy (state.transform));
}

juce::Rectangle<int> RecordingContext::getClipBounds() const
{
    // The clip is held in transformed coordinates, so it is taken back to the caller's and rounded
    // outwards: a width of 101 from 0 under a scale of 2 becomes 50.5, then 51.
    return state.clip.transformedBy (state.transform.inverted()).getSmallestIntegerContainer();
}

void RecordingContext::restoreState()
{
    if (! stack.empty())
    {
        state = stack.back();
        stack.pop_back();
    }

    // The image clip is not part of the saved state, so any restore ends it, even with an empty
    // stack. Otherwise later rectangles would still be recorded as image fills.
    imageClip.reset();
}

RecordingContext::Call RecordingContext::begin (Kind kind, juce::Rectangle<float> userArea) const
{
    Call call { kind, userArea.transformedBy (state.transform) };
    call.fill = state.fill;
    call.opacity = state.opacity;
    call.clippedToPath = state.clippedToPath;
    return call;
}

void RecordingContext::record (Call call)
{
    calls.push_back (std::move (call));
}

void RecordingContext::fillRect (const juce::Rectangle<int>& r, bool)
{
    fillRect (r.toFloat());
}

void RecordingContext::fillRect (const juce::Rectangle<float>& r)
{
    // Under an image clip the rectangle only says that the image is to be filled, so the image's
    // own area is recorded in place of r.
    if (imageClip.has_value())
    {
        auto call = begin (Kind::fillImageAlpha, {});
        call.area = *imageClip;
        record (std::move (call));
        return;
    }

    record (begin (Kind::fillRect, r));
}

void RecordingContext::fillRectList (const juce::RectangleList<float>& list)
{
    for (const auto& r : list)
        fillRect (r);
}

void RecordingContext::fillPath (const juce::Path& p, const juce::AffineTransform& t)
{
    // The area starts empty and is taken from the transformed path. Passing the path's bounds to
    // begin() would give a looser box under rotation.
    auto call = begin (Kind::fillPath, {});
    call.path = p;
    call.path.applyTransform (t.followedBy (state.transform));
    call.area = call.path.getBounds();
    record (std::move (call));
}

void RecordingContext::drawRect (const juce::Rectangle<float>& r, float lineThickness)
{
    auto call = begin (Kind::drawRect, r);
    call.thickness = lineThickness;
    record (std::move (call));
}

void RecordingContext::strokePath (const juce::Path& p, const juce::PathStrokeType& strokeType, const juce::AffineTransform& t)
{
    auto call = begin (Kind::strokePath, {});
    call.path = p;
    call.path.applyTransform (t.followedBy (state.transform));
    call.area = call.path.getBounds();
    // Thickness stays in the caller's units, unlike the path: under a scale of 2, a 3-wide stroke
    // still records 3. The area is that of the path itself, without the stroke's width.
    call.thickness = strokeType.getStrokeThickness();
    call.stroke = strokeType;
    record (std::move (call));
}

void RecordingContext::drawImage (const juce::Image& image, const juce::AffineTransform& t)
{
    auto call = begin (Kind::drawImage, {});
    call.area = image.getBounds().toFloat().transformedBy (t.followedBy (state.transform));
    record (std::move (call));
}

void RecordingContext::drawLine (const juce::Line<float>& l)
{
    drawLineWithThickness (l, 1.0f);
}

void RecordingContext::drawLineWithThickness (const juce::Line<float>& l, float lineThickness)
{
    auto call = begin (Kind::drawLine, juce::Rectangle<float> (l.getStart(), l.getEnd()));
    // The ends are kept separately because the area loses the line's direction, and is flat for a
    // horizontal or vertical line.
    call.line = { l.getStart().transformedBy (state.transform), l.getEnd().transformedBy (state.transform) };
    call.thickness = lineThickness;
    record (std::move (call));
}

void RecordingContext::drawGlyphs (juce::Span<const uint16_t> glyphs, juce::Span<const juce::Point<float>> positions, const juce::AffineTransform& t)
{
    auto call = begin (Kind::glyphs, {});
    call.font = state.font;
    call.numGlyphs = static_cast<int> (glyphs.size());
    call.glyphIds.assign (glyphs.begin(), glyphs.end());

    for (const auto& p : positions)
        call.positions.push_back (p.transformedBy (t.followedBy (state.transform)));

    // The area encloses the glyphs' positions, not their outlines, so a single glyph gives one
    // without width or height.
    if (! call.positions.empty())
        call.area = juce::Rectangle<float>::findAreaContainingPoints (call.positions.data(), static_cast<int> (call.positions.size()));

    record (std::move (call));
}

void RecordingContext::drawEllipse (const juce::Rectangle<float>& r, float lineThickness)
{
    auto call = begin (Kind::drawEllipse, r);
    call.thickness = lineThickness;
    record (std::move (call));
}

void RecordingContext::fillEllipse (const juce::Rectangle<float>& r)
{
    record (begin (Kind::fillEllipse, r));
}
