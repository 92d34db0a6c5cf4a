#pragma once

// Shared set-up of the connection-page tests: the page's view and host as recorders and an
// interface source that lists the interfaces a test gives it.

#include "main_program/core/interface_list.h"
#include "main_program/pages/row_check_hub.h"
#include "main_program/pages/sender_page_state.h"
#include "tests/readiness/cnx_fixture.h"
#include "tests/support/fake_interfaces.h"
#include "tests/support/recording_prompt.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <optional>
#include <string>
#include <vector>

namespace ondara::test {

class RecordingView final : public SenderPageView {
public:
    void SetBusyCursor(bool busy) override {
        if (busy) {
            ++busyCursors;
        }
    }
    void RunPortCheck(int n) override { portChecks.push_back(n); }
    void FocusGeneratorCaption() override { ++captionFocus; }

    int busyCursors = 0;
    int captionFocus = 0;
    std::vector<int> portChecks;
};

class RecordingHost final : public SenderPageHost {
public:
    void RefreshStatisticsRow(int n) override { rowRefreshes.push_back(n); }
    void RefreshStatisticsRows(bool all) override { rowsRefreshes.push_back(all); }
    void ShowStartButton(int n, bool visible, bool enabled) override {
        startButtons[static_cast<std::size_t>(n)] = {visible, enabled};
    }
    void ShowWorkingModeLabels(bool unitary) override { modeLabels = unitary; }
    void EnableStartAll(bool enable) override { startAll = enable; }
    bool AutomaticRunning() override { return automaticRunning; }
    InterfaceSource& Interfaces() override { return *interfaceSource; }
    RowCheckHub& RowChecks() override { return rowChecks; }
    void FocusMainStartButton() override { ++mainStartFocus; }

    RowCheckHub rowChecks;

    std::vector<int> rowRefreshes;
    std::vector<bool> rowsRefreshes;
    std::array<std::pair<bool, bool>, kCnxCount> startButtons{};
    std::optional<bool> modeLabels;
    std::optional<bool> startAll;
    bool automaticRunning = false;
    int mainStartFocus = 0;
    SystemInterfaceSource systemInterfaces;
    // The system's unless the test lists its own.
    InterfaceSource* interfaceSource = &systemInterfaces;
};

// The core's row checks come back to the state, as the page's handler does on the GUI thread.
class StateRowChecks final : public RowCheckHandler {
public:
    StateRowChecks(SenderPageState& state, RowCheckHub& hub) : m_state(state), m_hub(hub) {
        m_hub.SetSenderHandler(this);
    }
    ~StateRowChecks() override { m_hub.SetSenderHandler(nullptr); }
    void RowChecked(int n, bool forced) override {
        checks.emplace_back(n, forced);
        m_state.AfterRowChecked(n, forced);
    }
    std::vector<std::pair<int, bool>> checks;

private:
    SenderPageState& m_state;
    RowCheckHub& m_hub;
};

inline std::uint32_t V4(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

inline IPv6Bytes V6(const char* text) {
    IPv6Bytes b{};
    inet_pton(AF_INET6, text, b.data());
    return b;
}

inline SystemAddress Address4(const char* text) {
    SystemAddress a;
    a.family = AF_INET;
    a.ipv4Address = V4(text);
    return a;
}

inline SystemAddress Address6(const char* text) {
    SystemAddress a;
    a.family = AF_INET6;
    a.ipv6Address = V6(text);
    return a;
}

// A context of the test's own, with the image the connection-row tests start from.
inline std::unique_ptr<ContextState> MakeContextState() {
    auto context = std::make_unique<ContextState>();
    context->LiveContextImage = *MakeImage();
    return context;
}

// A sender page state over its own context, with recorders around it.
class SenderStateFixture : public testing::Test {
protected:
    SenderStateFixture() {
        image->autoCompleteEnabled = 1;
        state.Initialise();
    }

    CnxParameters& Record(int n) { return image->SenderCnx[n]; }
    const SenderRowControls& Row(int n) const { return state.Controls().rows[static_cast<std::size_t>(n)]; }
    // Types an address as the user does, then leaves the field.
    void TypeAddress(int n, const std::string& text) {
        state.OnAddressTextChanged(n, text, true);
        state.OnAddressKillFocus(n);
    }

    std::unique_ptr<ContextState> context = MakeContextState();
    ContextImage* image = &context->LiveContextImage;
    CnxRows& rows = context->rows;
    FakeStatus status;
    RecordingView view;
    RecordingHost host;
    SenderPageState state{view, host, *context, status, NoDnsResolver()};
    StateRowChecks checks{state, host.rowChecks};
};

} // namespace ondara::test
