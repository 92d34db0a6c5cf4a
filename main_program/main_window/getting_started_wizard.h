#pragma once

// The Getting Started wizard in windows: the five dialogs of one run, and the run itself.

#include "main_program/main_window/getting_started_dialogs.h"
#include "main_program/main_window/getting_started_flow.h"

#include <QWidget>

namespace ondara {

namespace platform {
class SettingsStore;
}

class QtGettingStartedDialogs final : public GettingStartedDialogs {
public:
    // resolver: how the sending step resolves the address it is given.
    QtGettingStartedDialogs(const ContextImage& image, QWidget* parent,
                            AddressResolver resolver = SystemResolver());

    OpeningAnswer RunOpening(bool fromMenu, bool startingMode) override;
    MonoOrMultiAnswer RunMonoOrMulti(bool onePc) override;
    RoleAnswer RunRole() override;
    ReceiveAnswer RunReceive() override;
    StartAnswer RunStart(bool onePc, bool senderRole) override;

    StartingModeSelection& Opening() { return m_opening; }
    MonoOrMultiDialog& MonoOrMulti() { return m_monoOrMulti; }
    RoleSelectionDialog& Role() { return m_role; }
    ReceiveConnectionDialog& Receive() { return m_receive; }
    StartConnectionDialog& Start() { return m_start; }

private:
    StartingModeSelection m_opening;
    MonoOrMultiDialog m_monoOrMulti;
    RoleSelectionDialog m_role;
    ReceiveConnectionDialog m_receive;
    StartConnectionDialog m_start;
};

// One run, from the opening question on (menu Help > Getting Started, or at start-up when no start
// switch was given and StartingMode is 0). The check box of the opening question shows the
// StartingMode of `profile`; from the menu it cannot be changed.
void RunGettingStartedWizard(const ContextImage& image, platform::SettingsStore& profile, QWidget* parent,
                             GettingStartedActions& actions, bool fromMenu);

} // namespace ondara
