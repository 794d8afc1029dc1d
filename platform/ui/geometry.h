// Rectangles and points in pixels.
#pragma once

#include "platform/kernel/win_types.h"

struct POINT {
    LONG x;
    LONG y;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

// Width and Height are right minus left and bottom minus top, so CRect(10, 20, 50, 30) is 40 by
// 10. Nothing orders the edges, so either value can be negative.
class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}  // NOLINT: implicit like the original
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // These conversions let a CRect go wherever an LPRECT or LPCRECT is taken, pointing at the
    // object itself.
    operator LPRECT() { return this; }         // NOLINT
    operator LPCRECT() const { return this; }  // NOLINT
};
