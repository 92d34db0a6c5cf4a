#pragma once

// The unitary traffic parameters dialog of one connection (sender connections in unitary mode,
// receiver connections in Generator mode). A thin window over UnitaryState: it builds the
// controls, forwards every action to the state and shows the state's control table.

#include "main_program/parameters/unitary_state.h"

#include <QDialog>
#include <array>
#include <functional>
#include <optional>
#include <string>

class QGroupBox;
class QHBoxLayout;
class QPushButton;

namespace ondara {

class DialogOpeners;
class DialogUnits;
class HelpPageService;

// The Browse dialog: the chosen path, nothing when cancelled.
using FileToSendChooser = std::function<std::optional<std::string>(QWidget* parent, const std::string& title,
                                                                   const std::string& startPath)>;

// What Browse opens: the chooser (empty: the file dialog), in `filesFolder` when the field names
// no file (the program's default files folder).
struct FileToSendBrowse {
    FileToSendChooser chooser;
    std::string filesFolder;
};

class UnitaryParametersDialog final : public QDialog {
    Q_OBJECT

public:
    // `openers` opens the law editor; `help` shows the guide.
    UnitaryParametersDialog(ContextImage& image, DialogOpeners& openers, HelpPageService& help, int cnx,
                            bool senderSide, QWidget* parent = nullptr, UnitaryEnvironment environment = {},
                            FileToSendBrowse browse = {});

    const UnitaryState& State() const { return m_state; }
    QWidget* Control(UnitaryControl c) const { return m_widgets[IndexOf(c)]; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* HelpButton() const { return m_help; }

    void accept() override;
    void reject() override;
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    QWidget* MakeControl(UnitaryControl c);
    QGroupBox* Group(UnitaryControl c) const;
    void SetFieldWidths(const DialogUnits& du);
    void BuildStep1(const DialogUnits& du);
    void BuildStep2(const DialogUnits& du);
    void BuildStep3();
    QHBoxLayout* BuildButtons(const DialogUnits& du);
    void TightenGroupFrames(const DialogUnits& du);
    void Connect();
    void Apply();
    void ApplyOnce();
    void RefreshOk();
    void OnFieldEdited(UnitaryControl c, const QString& text);
    void OnFieldLeft(UnitaryControl c);
    void PlaceFileCaret();
    void OnEditVolumeLaw();
    void OnEditDelayLaw();
    void OnBrowse();
    void OnOk();
    std::optional<UnitaryControl> FieldOf(QObject* object) const;

    DialogOpeners& m_openers;
    HelpPageService& m_helpPages;
    FileToSendBrowse m_browse;
    UnitaryState m_state;
    std::array<QWidget*, kUnitaryControlCount> m_widgets{};
    std::vector<LawChoice> m_shownVolumeChoices;
    std::vector<LawChoice> m_shownDelayChoices;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_help = nullptr;
    bool m_applying = false;
    bool m_applyAgain = false;
    bool m_settingOk = false;
    bool m_cancelling = false; // leaving a field while cancelling shows no digit message
    bool m_ending = false;     // the dialog is closing: leaving a field does nothing any more
};

// The opener the program installs: the dialog on connection cnx (0..15) of the live context, in
// the installation's units, Browse starting in `filesFolder`; true when OK wrote the block.
bool RunUnitaryParametersDialog(ContextImage& image, std::uint32_t usedUnit, DialogOpeners& openers,
                                HelpPageService& help, const std::string& filesFolder, QWidget* parent,
                                int cnx, bool senderSide);

} // namespace ondara
