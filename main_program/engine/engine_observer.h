#pragma once

// How engine threads report to the pages and the export writer. The engine never waits on the
// GUI: a Qt implementation queues each call to the GUI thread. Every method has an empty default:
// the pages' calls do nothing where there are no pages (tests, benchmarks hand in a plain one).
// Connection numbers here are the 0-based indexes of the rows.

#include <string>

namespace ondara {

class EngineObserver {
public:
    virtual ~EngineObserver() = default;

    // Sender statistics page.
    virtual void RefreshSenderRow(int /*cnx*/) {}
    virtual void SetSenderExportStatus(int /*kind*/) {}
    // The connection ended by itself; the engine has cleared running/pendingStart, the page
    // restores the row.
    virtual void SenderCnxStopped(int /*cnx*/) {}
    virtual void EnableSenderStartButton(int /*cnx*/, bool /*enable*/) {}
    virtual void SetSenderStartButtonCaption(int /*cnx*/, const std::string& /*caption*/) {}
    virtual void EnableSenderStopAll(bool /*enable*/) {}
    // Sender parameters page.
    virtual void EnableSenderParametersRow(int /*cnx*/, bool /*enable*/) {}
    // What a run decided about its destination, for the live record (multicastDestination and
    // ipv6MulticastDestination): the engine itself works on its copy.
    virtual void SetSenderMulticastFlags(int /*cnx*/, bool /*multicast*/, bool /*ipv6Multicast*/) {}
    // An ERROR row of the sender export (written at most once per connection and run).
    virtual void SenderErrorRow(int /*cnx*/, const std::string& /*message*/) {}

    // Receiver page.
    virtual void RefreshReceiverRow(int /*cnx*/) {}
    virtual void ShowReceiverExportStatus(int /*state*/) {}
    virtual void ReceiverErrorRow(int /*cnx*/, const std::string& /*message*/) {}
    virtual void ShowReceiverMessage(const std::string& title, const std::string& text) {
        ShowMessage(title, text);
    }

    // A failure the user must see (a message box, queued: the engine does not wait).
    virtual void ShowMessage(const std::string& /*title*/, const std::string& /*text*/) {}
};

} // namespace ondara
