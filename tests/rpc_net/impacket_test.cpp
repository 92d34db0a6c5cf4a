/*
 * Checks an RpcServer against a client the project did not write: a Python script built on
 * impacket. The script opens a new connection for each step and turns the outcome, a value or an
 * exception, into a line that starts with the step's name. The test starts one server, runs the
 * script once for each loopback address and looks for those lines in the captured text. The server
 * has to be listening first, since its port is an argument of the script.
 */
#include "platform/rpc/rpc_server.h"
#include "tests/rpc/echo_interface.h"
#include "tests/rpc_net/impacket_runner.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace ondara::platform::rpc {
namespace {

// Each step prints one line: the add-one result, or what impacket raised.
constexpr const char* kScript = R"PY(
import struct, sys
from impacket.dcerpc.v5 import transport, rpcrt
from impacket.uuid import uuidtup_to_bin

host, port = sys.argv[1], int(sys.argv[2])
ECHO = ('3c0b5e6a-41f2-4c1e-9d7a-5b2e8f9c0a11', '1.2')
NDR64 = ('71710533-BEBA-4937-8319-B5DBEF9CCC36', '1.0')

def connect():
    dce = transport.TCPTransport(host, port).get_dce_rpc()
    dce.connect()
    return dce

def step(name, action):
    try:
        print(name, action())
    except Exception as e:
        print(name, 'raised', str(e).split('\n')[0])
    sys.stdout.flush()

def add_one():
    dce = connect()
    dce.bind(uuidtup_to_bin(ECHO))
    dce.call(0, struct.pack('<i', 41))
    value = struct.unpack('<i', dce.recv()[:4])[0]
    dce.call(0, struct.pack('<i', value))
    return struct.unpack('<i', dce.recv()[:4])[0]

def reverse_big():
    dce = connect()
    dce.bind(uuidtup_to_bin(ECHO))
    data = bytes(range(256)) * 40
    dce.call(1, struct.pack('<I', len(data)) + data)
    answer = dce.recv()
    return answer[4:] == data[::-1]

def call(opnum, stub):
    dce = connect()
    dce.bind(uuidtup_to_bin(ECHO))
    dce.call(opnum, stub)
    return dce.recv()

def bind_ndr64():
    dce = connect()
    dce.bind(uuidtup_to_bin(ECHO), transfer_syntax=NDR64)
    return 'bound'

def bind_unknown():
    dce = connect()
    dce.bind(uuidtup_to_bin(('11111111-2222-3333-4444-555555555555', '1.0')))
    return 'bound'

def bind_authenticated():
    t = transport.TCPTransport(host, port)
    t.set_credentials('user', 'password', 'DOMAIN')
    dce = t.get_dce_rpc()
    dce.set_auth_level(rpcrt.RPC_C_AUTHN_LEVEL_PKT_INTEGRITY)
    dce.connect()
    dce.bind(uuidtup_to_bin(ECHO))
    return 'bound'

def alter_context():
    dce = connect()
    dce.bind(uuidtup_to_bin(ECHO))
    other = dce.alter_ctx(uuidtup_to_bin(ECHO))
    other.call(0, struct.pack('<i', 7))
    return struct.unpack('<i', other.recv()[:4])[0]

step('add', add_one)
step('big', reverse_big)
step('opnum', lambda: call(9, b''))
step('short', lambda: call(0, b'\x01'))
step('ndr64', bind_ndr64)
step('unknown', bind_unknown)
step('auth', bind_authenticated)
step('alter', alter_context)
)PY";

TEST(RpcImpacket, StandardClientInteroperates) {
    if (!test::ImpacketAvailable()) {
        GTEST_SKIP() << "python3-impacket is not installed for /usr/bin/python3";
    }
    // One server answers both runs, so anything the first run left broken would show in the
    // second.
    RpcServer server{test::OwnRights()};
    server.RegisterInterface(std::make_shared<test::EchoInterface>());
    ASSERT_EQ(server.Listen(0), 0);
    for (const char* host : {"127.0.0.1", "::1"}) {
        const std::string output =
            test::RunImpacket(kScript, std::string(host) + " " + std::to_string(server.Port()));
        // A failed search only says that a text is missing, so the script's whole output goes with
        // each failure.
        SCOPED_TRACE(output);
        // 41 becomes 42, which is sent again on the same connection and becomes 43: a bound
        // connection takes more than one call.
        EXPECT_NE(output.find("add 43\n"), std::string::npos);
        // The data is 256 * 40 = 10240 bytes behind a four-byte count, which the script skips
        // before comparing.
        EXPECT_NE(output.find("big True\n"), std::string::npos);
        EXPECT_NE(output.find("opnum raised nca_s_op_rng_error"), std::string::npos);
        // One byte is sent where the operation needs a four-byte integer.
        EXPECT_NE(output.find("short raised rpc_x_bad_stub_data"), std::string::npos);
        // Here the interface is known and only the transfer syntax is refused; the next check is
        // the reverse, so the two reasons must not be mixed up.
        EXPECT_NE(output.find("ndr64 raised Bind context 1 rejected: provider_rejection; "
                              "proposed_transfer_syntaxes_not_supported"),
                  std::string::npos);
        EXPECT_NE(output.find("unknown raised Bind context 1 rejected: provider_rejection; "
                              "abstract_syntax_not_supported"),
                  std::string::npos);
        // Only the refusal matters here, so impacket's wording is left open.
        EXPECT_NE(output.find("auth raised"), std::string::npos);
        // The call goes through the context added by alter_context, not the one from the bind: 7
        // becomes 8.
        EXPECT_NE(output.find("alter 8\n"), std::string::npos);
    }
    server.Stop();
    EXPECT_EQ(server.ConnectionCount(), 0);
}

} // namespace
} // namespace ondara::platform::rpc
