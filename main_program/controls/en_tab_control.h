#pragma once

// The program's tab bar: coloured faces (the first four tabs orange, the others in the background
// colour), light and dark one-pixel edges, a grey look for disabled tabs and an optional gradient.

#include "main_program/controls/tab_control.h"

#include <QFontMetrics>
#include <QString>
#include <array>
#include <cstdint>

namespace ondara {

class CEnTabCtrl final : public CBaseTabCtrl {
    Q_OBJECT

public:
    explicit CEnTabCtrl(QWidget* parent = nullptr);

    // Drawing flags, one per tab index 0-9, all set at first; a cleared tab is drawn grey. Later
    // tabs count as enabled.
    void SetTabEnableFlag(int index, bool enabled);
    bool TabEnableFlag(int index) const;

    // The look of every such tab bar: flags when enable is non-zero, else 0. No redraw.
    static void EnableCustomLook(int enable, int flags);
    static int CustomLook();

protected:
    void DrawItem(QPainter& painter, const TabItem& item) override;
    void DrawItemBorder(QPainter& painter, const TabItem& item) override;
    ColorRef GetTabColor(bool selected) const override;
    ColorRef GetTabTextColor(bool selected) const override;

private:
    std::array<std::uint8_t, 10> m_tabEnabled;
};

// Shortens text to fit width on one line, ending it with an ellipsis.
QString FitTextToWidth(const QString& text, const QFontMetrics& metrics, int width);

} // namespace ondara
