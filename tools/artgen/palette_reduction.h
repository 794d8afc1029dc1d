// Turns a small true-colour picture into a 256-colour one.
#pragma once

#include <QImage>

namespace tarvel::artgen {

// Keeps the colours exactly when there are at most 256 of them; otherwise
// maps every pixel to the nearest of the 256 most frequent colours.
QImage ReduceTo256Colours(const QImage& image);

}  // namespace tarvel::artgen
