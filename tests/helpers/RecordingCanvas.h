// A chart canvas that draws nothing and records every call, with fixed font
// metrics (the same for every font): the tests read back what the chart drew
// and where, the benchmarks measure the chart without a window system.
#pragma once
#include <memory>
#include <utility>
#include <vector>

#include "views/ChartCanvas.h"

struct RecordedOp {
    enum Kind { Font, Text, Line, Rectangle, Ellipse, Fill, Clip, Unclip, Blit };
    Kind kind = Line;
    ChartPoint from, to;  // Line; Text: the reference point in from
    ChartRect rect;       // Rectangle, Ellipse, Fill, Clip
    COLORREF colour = 0;  // the pen's (Line, Rectangle, Ellipse), the fill's, the text's
    int penStyle = PS_SOLID;
    int penWidth = 0;
    bool filled = false;  // Rectangle, Ellipse: with a brush
    int align = 0;        // Text
    int escapement = 0;   // Text
    wxString text;
    LogFont font;
};

inline RecordedOp MakeOp(RecordedOp::Kind kind, ChartPoint from = {}, ChartRect rect = {}) {
    RecordedOp op;
    op.kind = kind;
    op.from = from;
    op.rect = rect;
    return op;
}

class RecordingCanvas : public ChartCanvas {
public:
    // Every font is tmHeight high with that ascent; a text is aveCharWidth
    // per character wide and tmHeight high.
    explicit RecordingCanvas(int height = 12, int ascent = 10, int aveCharWidth = 6)
        : m_height(height), m_ascent(ascent), m_ave(aveCharWidth) {}

    std::vector<RecordedOp> ops;

    void Clear() { ops.clear(); }

    // Lines drawn with a pen of that colour, in order.
    std::vector<std::pair<ChartPoint, ChartPoint>> Lines(COLORREF colour) const {
        std::vector<std::pair<ChartPoint, ChartPoint>> out;
        for (const RecordedOp& op : ops)
            if (op.kind == RecordedOp::Line && op.colour == colour) out.emplace_back(op.from, op.to);
        return out;
    }
    std::vector<RecordedOp> Of(RecordedOp::Kind kind) const {
        std::vector<RecordedOp> out;
        for (const RecordedOp& op : ops)
            if (op.kind == kind) out.push_back(op);
        return out;
    }
    std::vector<ChartRect> Fills(COLORREF colour) const {
        std::vector<ChartRect> out;
        for (const RecordedOp& op : ops)
            if (op.kind == RecordedOp::Fill && op.colour == colour) out.push_back(op.rect);
        return out;
    }

    void SelectFont(const LogFont& font) override {
        m_font = font;
        RecordedOp op = MakeOp(RecordedOp::Font);
        op.font = font;
        ops.push_back(op);
    }
    ChartTextMetrics GetTextMetrics() override { return {m_height, m_ascent, m_height - m_ascent, m_ave}; }
    ChartSize GetTextExtent(const wxString& text) override { return {static_cast<int>(text.length()) * m_ave, m_height}; }
    void SetTextColor(COLORREF colour) override { m_textColour = colour; }
    void SetTextAlign(int align) override { m_align = align; }
    void TextOut(int x, int y, const wxString& text) override {
        RecordedOp op = MakeOp(RecordedOp::Text, {x, y});
        op.colour = m_textColour;
        op.align = m_align;
        op.escapement = m_font.lfEscapement;
        op.text = text;
        op.font = m_font;
        ops.push_back(op);
    }

    void SetPen(int style, int width, COLORREF colour) override {
        m_penStyle = style;
        m_penWidth = width;
        m_penColour = colour;
    }
    void SetBrush(COLORREF colour) override {
        m_brush = true;
        m_brushColour = colour;
    }
    void SetNullBrush() override { m_brush = false; }

    void MoveTo(int x, int y) override { m_pos = {x, y}; }
    void LineTo(int x, int y) override {
        RecordedOp op = PenOp(RecordedOp::Line);
        op.from = m_pos;
        op.to = {x, y};
        ops.push_back(op);
        m_pos = {x, y};
    }
    void Rectangle(const ChartRect& r) override {
        RecordedOp op = PenOp(RecordedOp::Rectangle);
        op.rect = r;
        ops.push_back(op);
    }
    void Ellipse(const ChartRect& r) override {
        RecordedOp op = PenOp(RecordedOp::Ellipse);
        op.rect = r;
        ops.push_back(op);
    }
    void FillSolidRect(const ChartRect& r, COLORREF colour) override {
        RecordedOp op = MakeOp(RecordedOp::Fill, {}, r);
        op.colour = colour;
        ops.push_back(op);
    }
    void SetClipRect(const ChartRect& r) override { ops.push_back(MakeOp(RecordedOp::Clip, {}, r)); }
    void ResetClip() override { ops.push_back(MakeOp(RecordedOp::Unclip)); }

    // A buffer records on its own; its copy appends its calls here, moved by
    // (x, y), after a Blit entry.
    std::unique_ptr<ChartCanvas> CreateBuffer(int width, int height) override {
        auto buffer = std::make_unique<RecordingCanvas>(m_height, m_ascent, m_ave);
        buffer->m_size = {width, height};
        return buffer;
    }
    void Blit(int x, int y, ChartCanvas& buffer) override {
        auto& source = static_cast<RecordingCanvas&>(buffer);
        ops.push_back(MakeOp(RecordedOp::Blit, {x, y}, ChartRect{x, y, x + source.m_size.cx, y + source.m_size.cy}));
        for (RecordedOp op : source.ops) {
            op.from = {op.from.x + x, op.from.y + y};
            op.to = {op.to.x + x, op.to.y + y};
            op.rect = op.rect.Offset(x, y);
            ops.push_back(op);
        }
    }

private:
    RecordedOp PenOp(RecordedOp::Kind kind) const {
        RecordedOp op = MakeOp(kind);
        op.colour = m_penColour;
        op.penStyle = m_penStyle;
        op.penWidth = m_penWidth;
        op.filled = m_brush;
        return op;
    }

    int m_height, m_ascent, m_ave;
    LogFont m_font;
    COLORREF m_textColour = 0;
    int m_align = 0;
    int m_penStyle = PS_SOLID, m_penWidth = 0;
    COLORREF m_penColour = 0;
    bool m_brush = false;
    COLORREF m_brushColour = 0;
    ChartPoint m_pos;
    ChartSize m_size;
};
