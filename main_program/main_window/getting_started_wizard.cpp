/*
 * Shows the wizard's dialogs modally and turns the result code and fields of each into the answer
 * that RunGettingStarted works on. One QtGettingStartedDialogs lasts for a whole run, so a step
 * shown again uses the same dialog. Each Run method therefore calls Prepare before exec() and
 * reads the fields only after it.
 */
#include "main_program/main_window/getting_started_wizard.h"

#include "main_program/core/settings.h"

namespace ondara {

namespace {

// The result code is looked at first: a dialog that was not accepted gives Quit even when its back
// flag is set.
StepEnd EndOf(int result, bool back) {
    if (result != QDialog::Accepted) {
        return StepEnd::Quit;
    }
    return back ? StepEnd::Back : StepEnd::Next;
}

} // namespace

QtGettingStartedDialogs::QtGettingStartedDialogs(const ContextImage& image, QWidget* parent,
                                                 AddressResolver resolver)
    : m_opening(parent), m_monoOrMulti(parent), m_role(parent), m_receive(parent),
      m_start(image, parent, std::move(resolver)) {}

OpeningAnswer QtGettingStartedDialogs::RunOpening(bool fromMenu, bool startingMode) {
    m_opening.Prepare(fromMenu, startingMode);
    const int result = m_opening.exec();
    return {result == QDialog::Accepted, m_opening.DontShowAgain()};
}

MonoOrMultiAnswer QtGettingStartedDialogs::RunMonoOrMulti(bool onePc) {
    m_monoOrMulti.Prepare(onePc);
    const int result = m_monoOrMulti.exec();
    // This step passes a fixed false for back, so it ends in Next or Quit only.
    return {EndOf(result, false), m_monoOrMulti.OnePc()};
}

RoleAnswer QtGettingStartedDialogs::RunRole() {
    m_role.Prepare();
    const int result = m_role.exec();
    return {EndOf(result, m_role.Back()), m_role.Sender()};
}

ReceiveAnswer QtGettingStartedDialogs::RunReceive() {
    m_receive.Prepare();
    const int result = m_receive.exec();
    return {EndOf(result, m_receive.Back()), m_receive.Port()};
}

StartAnswer QtGettingStartedDialogs::RunStart(bool onePc, bool senderRole) {
    m_start.Prepare(onePc, senderRole);
    const int result = m_start.exec();
    return {EndOf(result, m_start.Back()), m_start.Address(), m_start.Port()};
}

void RunGettingStartedWizard(const ContextImage& image, platform::SettingsStore& profile, QWidget* parent,
                             GettingStartedActions& actions, bool fromMenu) {
    QtGettingStartedDialogs dialogs(image, parent);
    // The starting mode is read from the profile once, before the first dialog opens.
    RunGettingStarted(dialogs, actions, fromMenu, ReadStartingMode(profile));
}

} // namespace ondara
