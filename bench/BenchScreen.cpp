#include "BenchScreen.h"

#include <algorithm>
#include <cmath>

namespace {

// The height of a line of a screen's text.
constexpr int textLineHeight = 18;

// Anti-aliased lines of words in the text region of a screen, as grey on
// white; the same text whatever the scrolling, so that a line looks the same
// wherever it is.
uint8_t textShade(int x, int line, int yInLine)
{
    constexpr int glyphTop = 4;
    constexpr int glyphBottom = 14;
    if (yInLine < glyphTop - 1 || yInLine > glyphBottom || line < 0)
        return 255;
    // Words of 3 to 10 glyphs, 7 pixels each, a glyph's strokes varying with
    // the line and the glyph, a space of 7 pixels between words.
    unsigned seed = unsigned(line) * 2654435761u;
    int start = 8;
    while (start <= x) {
        seed = seed * 1103515245u + 12345u;
        const int glyphs = 3 + int((seed >> 16) % 8);
        const int end = start + glyphs * 7;
        if (x < end) {
            const int glyph = (x - start) / 7;
            const int column = (x - start) % 7;
            const unsigned strokes = (seed >> 8) ^ unsigned(glyph * 40503) ^ unsigned(line * 977);
            const bool ink = column < 5 && ((strokes >> (column + (yInLine % 5) * 3)) & 1) != 0;
            // Edges of the glyphs' band are half covered, as anti-aliased text.
            const bool edge = yInLine == glyphTop - 1 || yInLine == glyphBottom;
            return ink ? (edge ? 160 : 60) : 255;
        }
        start = end + 7;
    }
    return 255;
}

}  // namespace

std::vector<uint8_t> screenFrame(int32_t width, int32_t height, int index)
{
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    const int windowLeft = width / 8, windowTop = height / 10;
    const int windowRight = width - width / 8, windowBottom = height - height / 8;
    const int titleBottom = windowTop + 32, toolbarBottom = titleBottom + 40;
    const int panelRight = windowLeft + 240;
    // Still for the first 30 frames, scrolling for the next 30, still after.
    const int scroll = 3 * std::clamp(index - 30, 0, 30);
    // The cursor's tip goes round an ellipse over the window in 90 frames.
    const double angle = 2 * M_PI * index / 90.0;
    const int tipX = width / 2 + int(std::lround(width * 0.3 * std::cos(angle)));
    const int tipY = height / 2 + int(std::lround(height * 0.3 * std::sin(2 * angle)));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t *p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            uint8_t r, g, b;
            const bool inWindow =
                x >= windowLeft && x < windowRight && y >= windowTop && y < windowBottom;
            if (!inWindow) {
                // The desktop: a shaded background.
                r = uint8_t(20 + 40 * y / height);
                g = uint8_t(70 + 60 * x / width);
                b = uint8_t(120 + 80 * (x + y) / (width + height));
            } else if (y < titleBottom) {
                // Three buttons at its right end.
                const bool button = x >= windowRight - 90 && (x - windowRight + 90) % 30 < 16 &&
                                    y >= windowTop + 8 && y < titleBottom - 8;
                r = g = b = button ? 120 : 220;
            } else if (y < toolbarBottom) {
                const bool button = (x - windowLeft) % 48 >= 8 && (x - windowLeft) % 48 < 40 &&
                                    y >= titleBottom + 6 && y < toolbarBottom - 6;
                r = button ? uint8_t(60 + (x - windowLeft) / 48 * 17 % 160) : 240;
                g = button ? uint8_t(90 + (x - windowLeft) / 48 * 31 % 140) : 240;
                b = button ? uint8_t(150 - (x - windowLeft) / 48 * 13 % 120) : 240;
            } else if (x < panelRight) {
                const bool item = (y - toolbarBottom) % 28 >= 6 && (y - toolbarBottom) % 28 < 22 &&
                                  x >= windowLeft + 12;
                r = g = b =
                    item ? textShade(x - windowLeft - 12, (y - toolbarBottom) / 28, 8) : 232;
            } else {
                // The text scrolls up through the region.
                const int row = y - toolbarBottom + scroll;
                r = g = b = textShade(x - panelRight, row / textLineHeight, row % textLineHeight);
            }
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 255;
        }
    // An arrow, black outlined in white, 12 pixels wide and 19 high.
    for (int dy = 0; dy < 19; ++dy)
        for (int dx = 0; dx <= std::min(dy, 11); ++dx) {
            const int x = tipX + dx, y = tipY + dy;
            if (x < 0 || y < 0 || x >= width || y >= height)
                continue;
            const bool outline = dx == 0 || dx == std::min(dy, 11) || dy == 18;
            uint8_t *p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = p[1] = p[2] = outline ? 255 : 0;
        }
    return rgba;
}
