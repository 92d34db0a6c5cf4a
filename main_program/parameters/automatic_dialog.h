#pragma once

// The automatic-mode parameters dialog: the starting-time law, the volume law and the packet size
// of every connection in automatic mode. A thin window over AutomaticState.

#include "main_program/parameters/automatic_state.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace ondara {

class CMyEdit;
class DialogOpeners;
class HelpPageService;

class AutomaticParametersDialog final : public QDialog {
    Q_OBJECT

public:
    // `openers` opens the law editor; `help` shows the guide.
    AutomaticParametersDialog(ContextImage& image, std::uint32_t usedUnit, DialogOpeners& openers,
                              HelpPageService& help, QWidget* parent = nullptr);

    const AutomaticState& State() const { return m_state; }
    QComboBox* StartCombo() const { return m_startCombo; }
    QComboBox* VolumeCombo() const { return m_volumeCombo; }
    QLabel* StartDescription() const { return m_startDescription; }
    QLabel* VolumeDescription() const { return m_volumeDescription; }
    CMyEdit* PacketSize() const { return m_packetSize; }
    QPushButton* StartEdit() const { return m_startEdit; }
    QPushButton* VolumeEdit() const { return m_volumeEdit; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* HelpButton() const { return m_help; }

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void Apply();
    void RefreshOk();
    void OnEditLaws(bool volume);

    DialogOpeners& m_openers;
    HelpPageService& m_helpPages;
    AutomaticState m_state;
    QComboBox* m_startCombo = nullptr;
    QComboBox* m_volumeCombo = nullptr;
    QLabel* m_startDescription = nullptr;
    QLabel* m_volumeDescription = nullptr;
    CMyEdit* m_packetSize = nullptr;
    QPushButton* m_startEdit = nullptr;
    QPushButton* m_volumeEdit = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_help = nullptr;
    std::vector<LawChoice> m_shownStart;
    std::vector<LawChoice> m_shownVolume;
    bool m_settingOk = false;
};

// The opener the program installs: the dialog on the live context; true when OK stored the values.
bool RunAutomaticParametersDialog(ContextImage& image, std::uint32_t usedUnit, DialogOpeners& openers,
                                  HelpPageService& help, QWidget* parent);

} // namespace ondara
