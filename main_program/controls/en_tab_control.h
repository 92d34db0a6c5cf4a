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
    // customLook: the custom look bits (control_colors.h), 0 for none.
    explicit CEnTabCtrl(int customLook, QWidget* parent = nullptr);

    // Drawing flags, one per tab index 0-9, all set at first; a cleared tab is drawn grey. Later
    // tabs count as enabled.
    void SetTabEnableFlag(int index, bool enabled);
    bool TabEnableFlag(int index) const;

protected:
    void DrawItem(QPainter& painter, const TabItem& item) override;
    void DrawItemBorder(QPainter& painter, const TabItem& item) override;
    ColorRef GetTabColor(bool selected) const override;
    ColorRef GetTabTextColor(bool selected) const override;

private:
    const int m_customLook;
    std::array<std::uint8_t, 10> m_tabEnabled;
};

// Shortens text to fit width on one line, ending it with an ellipsis.
QString FitTextToWidth(const QString& text, const QFontMetrics& metrics, int width);

} // namespace ondara
