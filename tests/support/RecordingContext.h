#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <optional>
#include <vector>

/** A graphics context that draws nothing and writes down every drawing call, with the fill, opacity
    and font in force and the geometry in the context's own coordinates (after setOrigin and
    addTransform), so tests can check a paint routine's shapes and colours exactly, without the
    rasteriser's anti-aliasing in the way.

    It reports the physical pixel scale it is given, as a window on a high-density display would.
*/
class RecordingContext : public juce::LowLevelGraphicsContext
{
public:
    enum class Kind
    {
        fillRect,       ///< area: the rectangle
        fillPath,       ///< area: the path's bounds; path: the path
        strokePath,     ///< area: the path's bounds; path: the path; thickness and stroke
        drawRect,       ///< area: the rectangle; thickness
        fillEllipse,    ///< area: the ellipse's bounds
        drawEllipse,    ///< area: the ellipse's bounds; thickness
        drawLine,       ///< line; thickness (1 for a hairline)
        drawImage,      ///< area: the image's bounds as placed
        fillImageAlpha, ///< area: the image's bounds as placed, its alpha channel filled with the fill
        glyphs          ///< font; positions: each glyph's origin on the baseline
    };

    struct Call
    {
        Kind kind;
        juce::Rectangle<float> area;
        juce::FillType fill;
        float opacity = 1.0f;
        float thickness = 0.0f;
        juce::PathStrokeType stroke { 0.0f };
        juce::Path path;
        juce::Line<float> line;
        juce::Font font { juce::FontOptions {} };
        std::vector<juce::Point<float>> positions;
        std::vector<uint16_t> glyphIds;
        int numGlyphs = 0;
        bool clippedToPath = false; ///< drawn while a path or image clip was in force

        /** The fill's colour (a gradient's first colour) with the opacity applied. */
        juce::Colour colour() const;

        /** The centre and radius of a circular area. */
        juce::Point<float> centre() const { return area.getCentre(); }
        float radius() const { return area.getWidth() / 2.0f; }
    };

    explicit RecordingContext (juce::Rectangle<int> bounds, float physicalPixelScale = 1.0f);

    std::vector<Call> calls;

    // juce::LowLevelGraphicsContext
    // It keeps drawing calls, as a printer's or a document's context would: what the window copies
    // from an image of its own elsewhere is drawn here as calls.
    bool isVectorDevice() const override { return true; }
    void setOrigin (juce::Point<int>) override;
    void addTransform (const juce::AffineTransform&) override;
    float getPhysicalPixelScaleFactor() const override { return pixelScale; }
    bool clipToRectangle (const juce::Rectangle<int>&) override;
    bool clipToRectangleList (const juce::RectangleList<int>&) override;
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override;
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override;
    bool clipRegionIntersects (const juce::Rectangle<int>&) override;
    juce::Rectangle<int> getClipBounds() const override;
    bool isClipEmpty() const override { return state.clip.isEmpty(); }
    void saveState() override { stack.push_back (state); }
    void restoreState() override;
    void beginTransparencyLayer (float) override { saveState(); }
    void endTransparencyLayer() override { restoreState(); }
    void setFill (const juce::FillType& f) override { state.fill = f; }
    void setOpacity (float o) override { state.opacity = o; }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    void fillRect (const juce::Rectangle<int>&, bool) override;
    void fillRect (const juce::Rectangle<float>&) override;
    void fillRectList (const juce::RectangleList<float>&) override;
    void fillPath (const juce::Path&, const juce::AffineTransform&) override;
    void drawRect (const juce::Rectangle<float>&, float lineThickness) override;
    void strokePath (const juce::Path&, const juce::PathStrokeType&, const juce::AffineTransform&) override;
    void drawImage (const juce::Image&, const juce::AffineTransform&) override;
    void drawLine (const juce::Line<float>&) override;
    void drawLineWithThickness (const juce::Line<float>&, float lineThickness) override;
    void setFont (const juce::Font& f) override { state.font = f; }
    const juce::Font& getFont() override { return state.font; }
    void drawGlyphs (juce::Span<const uint16_t>, juce::Span<const juce::Point<float>>, const juce::AffineTransform&) override;
    void drawEllipse (const juce::Rectangle<float>&, float lineThickness) override;
    void fillEllipse (const juce::Rectangle<float>&) override;
    uint64_t getFrameId() const override { return 0; }

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::Rectangle<float> clip; ///< in the context's own coordinates
        bool clippedToPath = false;
        juce::FillType fill;
        float opacity = 1.0f;
        juce::Font font { juce::FontOptions {} };
    };

    Call begin (Kind kind, juce::Rectangle<float> userArea) const;
    void record (Call call);

    float pixelScale;
    State state;
    std::optional<juce::Rectangle<float>> imageClip; ///< the image whose alpha channel the next fill paints
    std::vector<State> stack;
};

/** The calls of one paint with a Graphics on a fresh recording context of the given size and scale. */
template <typename Paint>
std::vector<RecordingContext::Call> recordPainting (juce::Rectangle<int> bounds, float pixelScale, Paint&& paint)
{
    RecordingContext context (bounds, pixelScale);
    {
        juce::Graphics g (context);
        paint (g);
    }
    return context.calls;
}

/** The glyphs a line of text is set in with a font, spaces included, as a run of glyphs records them. */
std::vector<uint16_t> glyphIdsOf (const juce::Font& font, const juce::String& text);

/** The calls that satisfy the predicate, in order. */
std::vector<RecordingContext::Call> callsWhere (const std::vector<RecordingContext::Call>& calls,
                                                const std::function<bool (const RecordingContext::Call&)>& predicate);
