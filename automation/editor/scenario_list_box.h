#pragma once

// The owner-drawn list of one scenario part: every line drawn as coloured segments after its
// indent, the run's mark (a highlight or red background from x = 50, with a triangle in the
// margin) and the countdown of a running WAIT. The lines, the selection and the marks live in
// ScenarioLines; this widget shows them and reports what the user does.

#include "automation/editor/scenario_lines.h"
#include "automation/engine/command_text_parts.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>

namespace ondara {

// Lines are drawn at most this far to the right; deeper indents and longer lines are cut there.
inline constexpr std::int64_t kMaxLineExtent = 1 << 20;

// The x positions of what one line draws, from the line's left edge (before scrolling).
struct LineGeometry {
    struct Placed {
        LineSegment segment;
        int left = 0;
        int right = 0;
    };
    std::vector<Placed> segments;
    int right = 0; // the right edge of the last segment drawn
};

class ScenarioListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    ScenarioListModel(const ScenarioLines& lines, QObject* parent);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void Reset();

private:
    const ScenarioLines& m_lines;
};

class ScenarioListBox;

class ScenarioLineDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ScenarioLineDelegate(ScenarioListBox& list);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ScenarioListBox& m_list;
};

class ScenarioListBox final : public QListView {
    Q_OBJECT

public:
    using SettingsSource = std::function<LineTextSettings()>;

    // `idle` says whether no run is under way (the placeholder rule of the selection applies).
    ScenarioListBox(ScenarioLines& lines, SettingsSource settings, std::function<bool()> idle,
                    QWidget* parent = nullptr);

    ScenarioLines& Lines() { return m_lines; }
    const ScenarioLines& Lines() const { return m_lines; }

    // The lines changed: rows, selection and marks shown again.
    void Reload();
    // The selection, the mark or the countdown changed in the state.
    void ShowState();
    // The caret follows the run's current line, scrolling it into view.
    void MoveCaretTo(int line);
    int CaretLine() const;
    int LineHeight() const;

    // Where the segments of a line go, with the settings of the last paint.
    LineGeometry GeometryOf(int line) const;
    const LineTextSettings& PaintSettings() const { return m_paintSettings; }

signals:
    void lineDoubleClicked();
    // A right click: the Edit menu for `line` (-1 below the last line). The selection rules of
    // the click are already applied; the receiver shows the menu before returning.
    void contextMenuRequested(QPoint globalPos, int line);
    void selectionEdited();
    void focusEntered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void OnSelectionChanged();
    void ApplySelection();

    ScenarioLines& m_lines;
    SettingsSource m_settings;
    std::function<bool()> m_idle;
    LineTextSettings m_paintSettings;
    ScenarioListModel* m_model;
    ScenarioLineDelegate* m_delegate;
    bool m_applying = false;
};

} // namespace ondara
