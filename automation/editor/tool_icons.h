#pragma once

// The pictures of the tool: its toolbar buttons and its window icon, drawn with QPainter.

#include <QIcon>

namespace ondara {

enum class ToolIcon {
    kNew,
    kOpen,
    kSave,
    kCut,
    kCopy,
    kPasteBefore,
    kPasteAfter,
    kDelete,
    kInsertBefore,
    kInsertAfter,
    kModify,
    kIncreaseIndent,
    kDecreaseIndent,
    kRewind,
    kRun,
    kStep,
    kGo,
    kPause,
    kStop,
};

QIcon ToolbarIcon(ToolIcon icon);
QIcon ApplicationIcon();

} // namespace ondara
