/*
 * Puts a ReceiverPageState between recorders: calls it makes on its view or host end up in
 * counters, lists or optional flags that a test reads afterwards. Row checks travel from the
 * host's hub to a handler, which notes them and hands them back to the state. The fixture ties
 * these parts together in its constructor and calls Initialise last, so a test starts with a page
 * that is ready for input.
 */
#pragma once

// Shared set-up of the receiver page tests: the page's view and host as recorders, the row checks
// brought back to the state, and a receiver page state over an image and rows of the test's own.

#include "main_program/engine/cnx_status.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/pages/receiver_page_state.h"
#include "main_program/pages/row_check_hub.h"
#include "main_program/statistics/receiver_export_state.h"
#include "tests/pages_rules/pages_fixture.h"

#include <optional>
#include <vector>

namespace ondara::test {

class RecordingReceiverView final : public ReceiverPageView {
public:
    // Counts both directions separately, so a test can check that each busy cursor was also taken
    // back.
    void SetBusyCursor(bool busy) override { busy ? ++busyOn : ++busyOff; }
    void RunPortCheck(int n) override { portChecks.push_back(n); }
    void EnableExportParameters(bool enable) override { exportParameters = enable; }
    void SetupColumns() override { ++columnSetups; }

    int busyOn = 0;
    int busyOff = 0;
    int columnSetups = 0;
    std::vector<int> portChecks;
    // Empty until the state makes the call, which keeps "never called" apart from "called with
    // false".
    std::optional<bool> exportParameters;
};

class RecordingReceiverHost final : public ReceiverPageHost {
public:
    // Starts no thread and reports success, so a test sees the page as if its receivers had
    // started.
    bool StartReceiverThreads() override {
        ++threadStarts;
        return true;
    }
    void StopReceiverThreads() override { ++threadStops; }
    void RefreshReceiverStatistics() override { ++statisticsRefreshes; }
    // Dereferences the pointer, so traffic must be set before the state asks for it.
    TrafficState& Traffic() override { return *traffic; }
    ReceiverExportState* ReceiverExportGroup() override { return exportState; }
    InterfaceSource& Interfaces() override { return systemInterfaces; }
    bool ScenarioRunning() override { return false; }
    RowCheckHub& RowChecks() override { return rowChecks; }
    void RefreshSenderStatisticsRows() override { ++senderRefreshes; }
    void EvaluateMainButtons() override { ++mainEvaluations; }
    void FocusMainStartButton() override { ++mainStartFocus; }
    void EnableReceiverStatistics(bool enable) override { statisticsGroup = enable; }

    TrafficState* traffic = nullptr;
    ReceiverExportState* exportState = nullptr;
    SystemInterfaceSource systemInterfaces;
    RowCheckHub rowChecks;
    int threadStarts = 0;
    int threadStops = 0;
    int statisticsRefreshes = 0;
    int senderRefreshes = 0;
    int mainEvaluations = 0;
    int mainStartFocus = 0;
    std::optional<bool> statisticsGroup;
};

// The core's receiver row checks come back to the state, as the page's handler does.
class ReceiverStateRowChecks final : public RowCheckHandler {
public:
    // Registers itself with the hub, which must outlive this object because the destructor
    // registers null there. In the fixture the hub belongs to the host, declared earlier and so
    // destroyed later.
    ReceiverStateRowChecks(ReceiverPageState& state, RowCheckHub& hub) : m_state(state), m_hub(hub) {
        m_hub.SetReceiverHandler(this);
    }
    ~ReceiverStateRowChecks() override { m_hub.SetReceiverHandler(nullptr); }
    void RowChecked(int n, bool forced) override {
        // Noted before the state reacts, so the list keeps the order of the calls even if
        // AfterRowChecked leads to another check.
        checks.emplace_back(n, forced);
        m_state.AfterRowChecked(n, forced);
    }
    std::vector<std::pair<int, bool>> checks;

private:
    ReceiverPageState& m_state;
    RowCheckHub& m_hub;
};

class ReceiverStateFixture : public testing::Test {
protected:
    // Members are already built when this body runs: the state was constructed while the host's
    // two pointers were still null, and the row check handler is registered. The pointers have to
    // be set before Initialise, from which point the state may use them.
    ReceiverStateFixture() {
        image->autoCompleteEnabled = 1;
        host.traffic = traffic.get();
        host.exportState = &exportState;
        state.Initialise();
    }
    CnxParameters& Record(int n) { return image->ReceiverCnx[n]; }
    const ReceiverRowControls& Row(int n) const { return state.Controls().rows[static_cast<std::size_t>(n)]; }
    ReceiverRow Model(int n) const { return rows.Receiver(n); }
    ReceiverCnxStatus& Status(int n) { return traffic->ReceiverStatus[static_cast<std::size_t>(n)]; }
    // Every row but those listed in Disable mode, so readiness depends on the listed rows only.
    void DisableAllBut(std::initializer_list<int> kept) {
        // Disables each row first and then sets the kept ones to absorber: with {2}, row 2 ends as
        // absorber and the rest as disabled. The records are changed directly, without a call to
        // the state.
        for (int n = 0; n < kCnxCount; ++n) {
            Record(n).receiverMode = kReceiverDisable;
        }
        for (int n : kept) {
            Record(n).receiverMode = kReceiverAbsorber;
        }
    }
    // Types an address as the user does, then leaves the field.
    void TypeAddress(int n, const std::string& text) {
        state.OnAddressTextChanged(n, text, true);
        state.OnAddressKillFocus(n);
    }

    // The order of the members matters: image and rows refer into this context, and the export
    // state and page state below hold on to earlier members, which are destroyed after them.
    std::unique_ptr<ContextState> context = MakeContextState();
    std::shared_ptr<TrafficState> traffic = TrafficState::Make();
    ContextImage* image = &context->LiveContextImage;
    CnxRows& rows = context->rows;
    FakeStatus status;
    RecordingReceiverView view;
    RecordingReceiverHost host;
    ReceiverExportState exportState{*traffic, *image, context->usedUnit, SystemUtcTime, {}, [] { return false; }};
    ReceiverPageState state{view, host, *context, status, NoDnsResolver()};
    ReceiverStateRowChecks checks{state, host.rowChecks};
};

} // namespace ondara::test
