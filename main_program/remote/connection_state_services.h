#pragma once

// Whether a connection of either part is active, as the readiness check asks it. The program
// hands its implementation to the automation server.

namespace ondara {

class ConnectionStateServices {
public:
    virtual ~ConnectionStateServices() = default;

    // The sender connection's running flag (cnx 0-15).
    virtual bool SenderCnxRunning(int cnx) = 0;
    // The receiver connection's started flag (cnx 0-15).
    virtual bool ReceiverCnxStarted(int cnx) = 0;
};

} // namespace ondara
