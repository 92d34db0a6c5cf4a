#pragma once

// The TCP/IP stack parameters dialog: the TCP receive window size and SACK. A thin window over
// TcpipStackState; the values go to the store it is given.

#include "main_program/main_window/tcpip_stack_rules.h"

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace ondara {

class CMyEdit;

class TcpipStackDialog final : public QDialog {
    Q_OBJECT

public:
    TcpipStackDialog(StackParameterStore& store, int osClass, QWidget* parent = nullptr);

    const TcpipStackState& State() const { return m_state; }
    QCheckBox* WindowSizeCheck() const { return m_windowCheck; }
    CMyEdit* WindowSizeField() const { return m_windowSize; }
    QCheckBox* SackCheck() const { return m_sack; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

    void accept() override;

private:
    void Build();
    void ApplyWindowSizeCheck(bool checked);

    TcpipStackState m_state;
    QCheckBox* m_windowCheck = nullptr;
    CMyEdit* m_windowSize = nullptr;
    QCheckBox* m_sack = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Menu Configuration > Stack Parameters: the system's drop-in store. The menu offers it only on
// the systems that had these settings (class below 6), so it stays greyed here.
bool RunTcpipStackDialog(QWidget* parent, int osClass);

} // namespace ondara
