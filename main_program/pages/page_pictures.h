#pragma once

// The pictures of the connection pages, drawn here: the cursors of the row drag-copy (selection:
// a label can be picked; copy: the picked row goes onto this one) and the interface button's
// bitmap in its normal and disabled look.

#include <QCursor>
#include <QPixmap>

namespace ondara {

const QCursor& SelectionCursor();
const QCursor& CopyRowCursor();
// 16 x 16 pixels.
QPixmap InterfaceButtonPicture(bool enabled);

} // namespace ondara
