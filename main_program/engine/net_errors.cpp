/*
 * Translates errno values into Winsock numbers and those numbers into message texts, all from one
 * constant table. WinsockError searches it by errno; the message functions search it by code
 * through RowOfCode, so they expect a number that has already been translated. A null text in a
 * row is itself an answer: that code is not a failure of that kind. Nothing here changes after
 * start-up, so calls need no lock and no order.
 */
#include "main_program/engine/net_errors.h"

#include "main_program/resources/strings.h"

#include <cerrno>

namespace ondara {

namespace {

// One row per Winsock number. errno2 is a second errno with the same meaning, 0 when there is
// none. The three texts are independent: 10050 has all of them, 10054 only the loss text.
struct SocketErrorRow {
    int code;
    int errno1;
    int errno2;
    const char* loss;    // connection loss, after its prefix, before "(Cnx #NN)"
    const char* connect; // final connect failure, before "(Cnx #NN)"
    const char* bind;    // ending of a bind failure
};

// The one table of socket errors. EPIPE is a send on a connection the peer has already reset;
// ENOMEM from a send is the same lack of buffer space as ENOBUFS.
constexpr SocketErrorRow kSocketErrors[] = {
    {10004, EINTR, 0, nullptr, nullptr, nullptr},
    {10009, EBADF, 0, nullptr, nullptr, nullptr},
    {10013, EACCES, EPERM, nullptr, nullptr, nullptr},
    {10014, EFAULT, 0, nullptr, nullptr, nullptr},
    {kWsaEInval, EINVAL, 0, nullptr, nullptr, " : An invalid argument was supplied."},
    {10024, EMFILE, ENFILE, nullptr, nullptr, nullptr},
    {kWsaEWouldBlock, EAGAIN, EWOULDBLOCK, nullptr, nullptr, nullptr},
    {10036, EINPROGRESS, 0, nullptr, nullptr, nullptr},
    {10037, EALREADY, 0, nullptr, nullptr, nullptr},
    {10038, ENOTSOCK, 0, nullptr, nullptr, nullptr},
    {10039, EDESTADDRREQ, 0, nullptr, nullptr, nullptr},
    {10040, EMSGSIZE, 0, nullptr, nullptr, nullptr},
    {10041, EPROTOTYPE, 0, nullptr, nullptr, nullptr},
    {10042, ENOPROTOOPT, 0, nullptr, nullptr, nullptr},
    {10043, EPROTONOSUPPORT, 0, nullptr, nullptr, nullptr},
    {10044, ESOCKTNOSUPPORT, 0, nullptr, nullptr, nullptr},
    {10045, EOPNOTSUPP, 0, nullptr, nullptr, nullptr},
    {10047, EAFNOSUPPORT, 0, nullptr, nullptr, nullptr},
    {kWsaEAddrInUse, EADDRINUSE, 0, nullptr, nullptr,
     " : Only one usage of each socket address (protocol/network address/port) is normally permitted."},
    {kWsaEAddrNotAvail, EADDRNOTAVAIL, 0, nullptr, nullptr,
     " : The requested address is not valid in its context."},
    {kWsaENetDown, ENETDOWN, 0, "A socket operation encountered a dead network ",
     "Ondr:A socket operation encountered a dead network ",
     " : A socket operation encountered a dead network."},
    {kWsaENetUnreach, ENETUNREACH, 0, nullptr,
     "Ondr:A socket operation was attempted to an unreachable network ", nullptr},
    {10052, ENETRESET, 0, nullptr, nullptr, nullptr},
    {kWsaEConnAborted, ECONNABORTED, 0,
     "An established connection was aborted by the software in your host machine ", nullptr, nullptr},
    {kWsaEConnReset, ECONNRESET, EPIPE, "An existing connection was forcibly closed by the remote host.",
     nullptr, nullptr},
    {kWsaENoBufs, ENOBUFS, ENOMEM, nullptr, nullptr, nullptr},
    {10056, EISCONN, 0, nullptr, nullptr, nullptr},
    {kWsaENotConn, ENOTCONN, 0,
     "A request to send or receive data was disallowed because the socket is not connected and (when sending "
     "on a "
     "datagram socket using a sendto call) no address was supplied ",
     nullptr, nullptr},
    {10058, ESHUTDOWN, 0, nullptr, nullptr, nullptr},
    {kWsaETimedOut, ETIMEDOUT, 0, nullptr,
     "Ondr: A connection attempt failed because the connected party did not properly respond after a period "
     "of "
     "time, or established connection failed because connected host has failed to respond ",
     nullptr},
    {kWsaEConnRefused, ECONNREFUSED, 0, nullptr,
     "Ondr:No connection could be made because the target machine actively refused it ", nullptr},
    {10064, EHOSTDOWN, 0, nullptr, nullptr, nullptr},
    {10065, EHOSTUNREACH, 0, nullptr, nullptr, nullptr},
};

// A linear search; null means the table has no row for the code, which the callers treat like a
// row without the text they want.
const SocketErrorRow* RowOfCode(int code) {
    for (const SocketErrorRow& row : kSocketErrors) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

} // namespace

int WinsockError(int error, bool datagram) {
    // This must come before the search, whose ECONNREFUSED row would give 10061; with datagram set
    // the result is 10054, which IsConnectionLoss accepts.
    if (datagram && error == ECONNREFUSED)
        return kWsaEConnReset;
    for (const SocketErrorRow& row : kSocketErrors) {
        // The test for 0 keeps an unused errno2 from matching: without it, error 0 would hit the
        // first row and come back as 10004 instead of 0.
        if (row.errno1 == error || (row.errno2 != 0 && row.errno2 == error))
            return row.code;
    }
    return error;
}

// The loss text doubles as the flag, so giving a row such a text also makes its code end
// connections.
bool IsConnectionLoss(int code) {
    const SocketErrorRow* row = RowOfCode(code);
    return row != nullptr && row->loss != nullptr;
}

std::string ConnectionLossMessage(const char* prefix, int code, int cnxNumber) {
    const SocketErrorRow* row = RowOfCode(code);
    if (row == nullptr || row->loss == nullptr)
        return {};
    // The number is padded to two digits: prefix "Ondr: ", code 10050 and connection 3 end in
    // "dead network (Cnx #03)".
    return FormatText("%s%s(Cnx #%2.2d)", prefix, row->loss, cnxNumber);
}

std::string ConnectFailureMessage(int code, int cnxNumber) {
    const SocketErrorRow* row = RowOfCode(code);
    if (row == nullptr || row->connect == nullptr)
        return FormatText("Ondr:SendWithLaw WaitForSingleOject err is %d for Cnx %d", code, cnxNumber);
    return FormatText("%s(Cnx #%2.2d)", row->connect, cnxNumber);
}

// The result points to a string literal, so it stays valid and must not be freed.
const char* BindFailureCause(int code) {
    const SocketErrorRow* row = RowOfCode(code);
    return row == nullptr ? nullptr : row->bind;
}

} // namespace ondara
