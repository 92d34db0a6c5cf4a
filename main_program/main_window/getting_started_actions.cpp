/*
 * Carries out the wizard's choices on the running program. The set-up methods work in a fixed
 * order: write the records into the live context, load the page's rows from it, show the page's
 * tab, and then start the traffic side.
 */
#include "main_program/main_window/getting_started_actions.h"

#include "common/trace.h"
#include "main_program/core/context_file.h"
#include "main_program/core/context_services.h"
#include "main_program/core/context_state.h"
#include "main_program/core/settings.h"
#include "main_program/main_window/main_job.h"

namespace ondara {

ProgramWizardActions::ProgramWizardActions(MainJob& job, ContextServices& services,
                                           platform::SettingsStore& profile,
                                           std::function<void(int)> selectTab,
                                           std::function<void()> startingModeSaved)
    : m_job(job), m_services(services), m_profile(profile), m_selectTab(std::move(selectTab)),
      m_startingModeSaved(std::move(startingModeSaved)) {}

void ProgramWizardActions::SaveStartingMode() {
    // The qualifier is needed: inside the class the plain name finds this method, not the function
    // of the namespace.
    if (!ondara::SaveStartingMode(m_profile)) {
        Trace(kTraceGeneral, "Ondr:StartingMode not saved");
    }
    // The callback is optional, and it also runs after a failed write.
    if (m_startingModeSaved) {
        m_startingModeSaved();
    }
}

void ProgramWizardActions::ResetContext() {
    ContextState& state = m_job.State();
    state.gui.Check();
    // The flag is up exactly while OnFileNew runs, so code reached from there can tell a wizard
    // reset from the menu's File New.
    state.WizardResetting.store(true);
    OnFileNew(state, m_services, m_job.RunTimeStatusReset());
    state.WizardResetting.store(false);
}

void ProgramWizardActions::SetUpReceiver(std::int32_t port) {
    SetUpReceiverRecords(m_job.State().LiveContextImage, port);
    // The argument picks the page: false for the receiver's rows, true for the sender's. The
    // records must be written before this.
    m_services.LoadRows(false);
    if (m_selectTab) {
        m_selectTab(2);
    }
    m_job.StartReceiver();
}

void ProgramWizardActions::SetUpSender(const std::string& address, std::int32_t port) {
    SetUpSenderRecords(m_job.State().LiveContextImage, address, port);
    m_services.LoadRows(true);
    if (m_selectTab) {
        m_selectTab(1);
    }
    // Starting comes last, when the rows of the new connections are in place.
    m_job.SenderStatistics().OnStartAll();
}

} // namespace ondara
