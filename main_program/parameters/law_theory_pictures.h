#pragma once

// The pictures of the law theory page, one per law type: the density's formula, the meaning of
// its parameters and a chart. Drawn once with QPainter at the sizes of the original artwork.

#include <QImage>
#include <QSize>

namespace ondara {

// Uniform 299 x 363, Exponential 327 x 357, Pareto 430 x 362, Gauss 298 x 365; empty otherwise.
QSize LawTheoryPictureSize(int type);
// 24-bit picture of a law type; a null image for an unknown type. Needs a QGuiApplication.
QImage LawTheoryPicture(int type);

} // namespace ondara
