#pragma once

// The 16 sender and 16 receiver rows that the connection pages show, without the widgets: what
// each row's address field holds, its marks, its interface binding and the sender status text.
// The GUI thread, RPC threads, the scheduler and the engine threads all read them, so every
// access goes through one lock and readers get copies.

#include "main_program/core/context_image.h"
#include "main_program/core/interface_list.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ondara {

inline constexpr std::size_t kAddressHistorySize = 30;
inline constexpr std::size_t kTooltipTextLimit = 499;

// What a row's address field holds besides the record.
struct AddressRow {
    std::string addressText; // the field's current text
    std::string portText;
    bool suppressCompletion = false;
    bool modifiedFlag = true;     // a check is due
    bool invalidMark = false;     // the last resolution failed; red together with unresolvedFlag
    bool unresolvedFlag = false;  // the row has no usable address
    std::string tooltipText;      // the address summary
    std::string interfaceTooltip; // tooltip of the row's interface button
    InterfaceBinding binding;
    IPv6Bytes ipv6MulticastAddress{};
};

struct SenderRow : AddressRow {
    std::string statusText; // the status text the statistics list shows for the connection
    bool failed = false;    // statusText reports a failure
};

// Receiver protocol list: 0 TCP, 1 UDP, 2 SCTP (record protocol 3).
enum ReceiverProtocolSelection : int { kRowTcp = 0, kRowUdp = 1, kRowSctp = 2 };

struct ReceiverRow : AddressRow {
    int protocolSelection = kRowTcp;
    int modeSelection = kReceiverAbsorber; // 0 Absorber ... 5 Disable
};

class CnxRows final {
public:
    CnxRows() = default;
    CnxRows(const CnxRows&) = delete;
    CnxRows& operator=(const CnxRows&) = delete;

    // Copies; an index outside 0..15 gives a default row.
    SenderRow Sender(int n) const;
    ReceiverRow Receiver(int n) const;
    // Edits one row under the lock; an index outside 0..15 is ignored.
    void UpdateSender(int n, const std::function<void(SenderRow&)>& edit);
    void UpdateReceiver(int n, const std::function<void(ReceiverRow&)>& edit);

    InterfaceBinding Binding(bool receiver, int n) const;
    void SetBinding(bool receiver, int n, const InterfaceBinding& binding);

    void SetSenderStatus(int n, std::string_view text, bool failed);

    // The address history the 16 fields of one page share.
    std::vector<std::string> History(bool receiver) const;
    void RecordHistory(bool receiver, const std::string& text);
    // Empties one page's history but for `keep` (the AutoComplete dialog's Clear History).
    void ResetHistory(bool receiver, const std::string& keep);

    // Back to a freshly created pair of pages (flags included).
    void Reset();

    std::atomic<bool> senderPageExists{false};
    std::atomic<bool> receiverPageExists{false};
    std::atomic<bool> senderFirstRowUsable{false};
    std::atomic<bool> receiverFirstRowUsable{false};
    std::atomic<bool> receivingFlag{false};    // between Start and Stop Receiving
    std::atomic<bool> receivingStarted{false}; // receiver rows are locked for a run

private:
    mutable std::mutex m_lock;
    std::array<SenderRow, kCnxCount> m_senders;
    std::array<ReceiverRow, kCnxCount> m_receivers;
    std::vector<std::string> m_senderHistory;
    std::vector<std::string> m_receiverHistory;
};

// The history rule: a full history drops its oldest entry and takes the text even when it is
// listed already; below that a text is added once, never empty or a single blank.
void RecordAddressHistory(std::vector<std::string>& history, const std::string& text);

// What the connection pages do after a row check; handed to the row checks by whoever runs them.
class CnxPageServices {
public:
    virtual ~CnxPageServices() = default;
    // Statistics row, working-mode controls and, for a forced check of a usable row, the focus
    // on the main Start button.
    virtual void SenderRowChecked(int n, bool forced) = 0;
    // Start buttons and, for a forced check of a usable row, the focus on the main Start button.
    virtual void ReceiverRowChecked(int n, bool forced) = 0;
    virtual void RefreshSenderStatisticsRow(int n) = 0;
};

} // namespace ondara
