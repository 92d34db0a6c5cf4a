#pragma once

// The time bar beside the toolbar: the "Edit Mode" and "Exec Mode" buttons and the local and
// UTC clocks, the clock of the chosen time reference in navy, the other in grey.

#include <QWidget>

class QLabel;
class QPushButton;

namespace ondara {

class TimeBar final : public QWidget {
    Q_OBJECT

public:
    explicit TimeBar(QWidget* parent = nullptr);

    QPushButton* EditModeButton() { return m_edit; }
    QPushButton* ExecModeButton() { return m_exec; }
    QLabel* LocalClock() { return m_local; }
    QLabel* UtcClock() { return m_utc; }

    // Writes both clocks and colours them by the time reference.
    void UpdateClock(bool useLocalTime);

private:
    QPushButton* m_edit;
    QPushButton* m_exec;
    QLabel* m_local;
    QLabel* m_utc;
};

} // namespace ondara
