/*
 * Checks the tables that turn errno values into Winsock codes and those codes into message texts.
 * WinsockError gives the number; the loss, connect and bind functions each know their own set of
 * codes and treat one outside it differently, with an empty string, a general text or a null
 * pointer. The texts are compared character by character, uneven spacing included.
 */
#include "main_program/engine/net_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace ondara {
namespace {

// The datagram flag changes the result for ECONNREFUSED: 10061 on a stream, but 10054 on a
// datagram socket. EPIPE also becomes 10054, so a broken pipe reads as a reset. A number without a
// mapping, such as 9999, comes back unchanged.
TEST(NetErrorsTest, ErrnoToWinsock) {
    struct Case {
        int error;
        bool datagram;
        int code;
    };
    const Case cases[] = {
        {ENETDOWN, false, 10050},      {ENETUNREACH, false, 10051}, {ECONNABORTED, false, 10053},
        {ECONNRESET, false, 10054},    {EPIPE, false, 10054},       {ENOBUFS, false, 10055},
        {ENOTCONN, false, 10057},      {ETIMEDOUT, false, 10060},   {ECONNREFUSED, false, 10061},
        {ECONNREFUSED, true, 10054},   {ECONNRESET, true, 10054},   {EADDRINUSE, false, 10048},
        {EADDRNOTAVAIL, false, 10049}, {EINVAL, false, 10022},      {EAGAIN, false, 10035},
        {EHOSTUNREACH, false, 10065},  {EACCES, false, 10013},      {9999, false, 9999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WinsockError(c.error, c.datagram), c.code) << c.error << " datagram " << c.datagram;
}

// An empty expected text also means that IsConnectionLoss must be false, which ties the two
// functions to the same codes. 10061 is such a case: a refused connect is not the loss of a
// connection. The number is padded to two digits, so 3 becomes #03.
TEST(NetErrorsTest, ConnectionLossMessages) {
    struct Case {
        const char* prefix;
        int code;
        int cnx;
        std::string expected;
    };
    const Case cases[] = {
        {"Ondr: ", 10050, 1, "Ondr: A socket operation encountered a dead network (Cnx #01)"},
        {"Ondr: ", 10053, 12,
         "Ondr: An established connection was aborted by the software in your host machine (Cnx #12)"},
        {"Ondr: ", 10054, 3, "Ondr: An existing connection was forcibly closed by the remote host.(Cnx #03)"},
        {"Ondr:RecvBis - ", 10057, 16,
         "Ondr:RecvBis - A request to send or receive data was disallowed because the socket is not "
         "connected and "
         "(when sending on a datagram socket using a sendto call) no address was supplied (Cnx #16)"},
        {"Ondr: ", 10061, 1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConnectionLossMessage(c.prefix, c.code, c.cnx), c.expected) << c.code;
        EXPECT_EQ(IsConnectionLoss(c.code), !c.expected.empty()) << c.code;
    }
}

TEST(NetErrorsTest, ConnectAndBindTexts) {
    struct Case {
        int code;
        std::string expected;
    };
    // 10054 has no connect text of its own and falls through to the general one, which shows the
    // code and the connection number without padding.
    const Case connects[] = {
        {10050, "Ondr:A socket operation encountered a dead network (Cnx #02)"},
        {10051, "Ondr:A socket operation was attempted to an unreachable network (Cnx #02)"},
        {10060,
         "Ondr: A connection attempt failed because the connected party did not properly respond after a "
         "period of time, or established connection failed because connected host has failed to respond "
         "(Cnx #02)"},
        {10061, "Ondr:No connection could be made because the target machine actively refused it (Cnx #02)"},
        {10054, "Ondr:SendWithLaw WaitForSingleOject err is 10054 for Cnx 2"},
    };
    for (const Case& c : connects)
        EXPECT_EQ(ConnectFailureMessage(c.code, 2), c.expected);
    const Case binds[] = {
        {10050, " : A socket operation encountered a dead network."},
        {10048,
         " : Only one usage of each socket address (protocol/network address/port) is normally permitted."},
        {10049, " : The requested address is not valid in its context."},
        {10022, " : An invalid argument was supplied."},
    };
    for (const Case& c : binds) {
        // This has to stop the test on null, because the next line compares the result with a
        // std::string, which must not be given a null pointer.
        ASSERT_NE(BindFailureCause(c.code), nullptr) << c.code;
        EXPECT_EQ(BindFailureCause(c.code), c.expected);
    }
    EXPECT_EQ(BindFailureCause(10013), nullptr);
}

} // namespace
} // namespace ondara
