#pragma once

// The drop-down list of an auto-complete field: a borderless tool window below the field that
// never takes the focus, with its own scroll bar and a size grip. A size the user gives it
// lasts for the life of the field.

#include "main_program/controls/ac_list_model.h"

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

class QLineEdit;
class QScrollBar;

namespace ondara {

class CACListWnd final : public QWidget {
    Q_OBJECT

public:
    // How long a picked entry stays highlighted before the list hides.
    static constexpr int kPickHideMs = 500;
    // How often the list checks whether its dialog moved or went away.
    static constexpr int kOwnerCheckMs = 200;

    explicit CACListWnd(QLineEdit* field);

    void Setup(AcHistory* history);
    int FilterHistory(int start, const std::string& text, bool showAll);
    void ShowWholeHistory();
    int IndexOfEntry(int start, std::string_view text) const { return m_model.IndexOfEntry(start, text); }
    void AppendEntry(std::string_view text) { m_model.AppendEntry(text); }
    void ClearEntries() { m_model.ClearEntries(); }
    std::string MoveSelection(ListKey key);
    std::string SelectedText() const { return m_model.SelectedText(); }
    bool SetSelection(int index);

    const AcListModel& Model() const { return m_model; }
    int ItemHeight() const { return m_itemHeight; }
    bool ScrollBarShown() const;
    bool HasUserSize() const { return !m_userSize.isEmpty(); }
    // The entry drawn at a point of the list, -1 for none.
    int EntryAt(QPoint point) const;
    QRect EntryRect(int entry) const;
    QRect GripRect() const;

signals:
    // An entry was clicked; the field copies it.
    void entryPicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QRect ClientRect() const;
    void PlaceScrollBar();
    void UpdateScrollRange();
    void CheckOwnerMoved();
    QRect OwnerRect() const;

    QLineEdit* m_field;
    AcListModel m_model;
    QScrollBar* m_scrollBar;
    QRect m_userSize;
    QRect m_ownerRect;
    QTimer m_ownerTimer;
    QTimer m_hideTimer;
    int m_itemHeight = 16;
    bool m_resizing = false;
    QPoint m_resizeStart;
    QSize m_sizeAtStart;
};

} // namespace ondara
