/*
 * Runs RpcServerThread on local ports and calls it over the wire, through AutomationProxy and
 * through a Python script that uses impacket. Other tests give it a port it cannot serve and read
 * the box that the fake prompt received. WaitStarted follows each Start, because only then is it
 * settled whether the thread serves or has failed. The fakes are declared before the threads that
 * use them, so they are destroyed after them.
 */
#include "main_program/remote/rpc_server_thread.h"

#include "automation_interface/automation_interface.h"
#include "automation_interface/automation_proxy.h"
#include "common/text_field.h"
#include "main_program/remote/automation_state.h"
#include "tests/rpc_net/impacket_runner.h"
#include "tests/support/fake_automation_services.h"

#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>

namespace ondara {
namespace {

using namespace std::chrono_literals;

// The ten second timeout makes a server that does not answer fail the test instead of hanging it.
platform::rpc::RpcBindingOptions Bounded() {
    platform::rpc::RpcBindingOptions options;
    options.timeout = 10s;
    return options;
}

TEST(RpcServerThread, ServesEveryProcedureToTheProxy) {
    test::InstalledFakes fakes;
    const std::uint16_t port = static_cast<std::uint16_t>(test::FreePort());
    RpcServerThread thread(fakes.Services(), test::OwnRights());
    thread.Start(port, "");
    thread.WaitStarted();
    ASSERT_TRUE(thread.Serving());
    EXPECT_TRUE(fakes.prompt.Requests().empty());

    // One server has to answer on both the IPv4 and the IPv6 loopback address. The second round
    // meets the state the first one left, which works because scenario mode is back at 0 by then.
    for (const char* host : {"127.0.0.1", "::1"}) {
        AutomationProxy proxy(host, port, Bounded());
        AutomationCall call = proxy.VersionOfODV2();
        ASSERT_TRUE(call.Ok()) << host << " " << platform::rpc::RpcStatusText(call.status);
        EXPECT_EQ(call.value, 0x20700000);
        EXPECT_EQ(proxy.IsODV2ReadyToExecuteScenario().value, kReady);
        EXPECT_EQ(proxy.PoolServer().value, 1);
        // The first argument enters scenario mode with 1 and leaves it with 0. The answer is 0
        // both times, so the effect is read from the automation state instead.
        EXPECT_EQ(proxy.PrepareODV2ForExecution(1, 0).value, 0);
        EXPECT_EQ(fakes.automation.ScenarioRunning(), 1);
        EXPECT_EQ(proxy.PrepareODV2ForExecution(0, 0).value, 0);
        EXPECT_EQ(fakes.automation.ScenarioRunning(), 0);
        // The answer is not the value sent: -2 goes into the automation state while 4321 comes
        // back. A negative value also shows that the sign survives the wire.
        EXPECT_EQ(proxy.RegisterAutomationWindow(-2, 1).value, 4321);
        EXPECT_EQ(fakes.automation.ToolWindow(), -2);

        CommandMessage message{};
        message.code = kSenderSetAndStart;
        // Five bytes are the four letters and the ending zero.
        std::memcpy(message.params.startCnx.protocol, "ICMP", 5);
        CommandResult result{};
        call = proxy.ExecuteSenderCommand(message, result);
        // The RPC call itself succeeds; the refusal stands only in the returned value and in the
        // result record.
        ASSERT_TRUE(call.Ok());
        EXPECT_EQ(call.value, kCommandNotAvailable);
        EXPECT_EQ(TextOf(result.severity), "2");
        EXPECT_EQ(TextOf(result.text), "Error: command not available");
        // The result record is used again, so the empty text below also proves that the second
        // answer replaced the error text of the first.
        message.code = kReceiverWait;
        call = proxy.ExecuteReceiverCommand(message, result);
        EXPECT_EQ(call.value, 0);
        EXPECT_EQ(TextOf(result.severity), "0");
        EXPECT_EQ(TextOf(result.text), "");
    }
    thread.Stop();
    EXPECT_FALSE(thread.Serving());
    // A new proxy is used, so the status tells whether the port still accepts a connection after
    // Stop.
    AutomationProxy late("127.0.0.1", port, Bounded());
    EXPECT_EQ(late.PoolServer().status, platform::rpc::RpcStatus::kConnectFailed);
}

TEST(RpcServerThread, StopEndsAWaitForTheWindow) {
    test::InstalledFakes fakes;
    // With the window reported as not ready, the procedure called below has to wait.
    fakes.window.guiReady = false;
    const std::uint16_t port = static_cast<std::uint16_t>(test::FreePort());
    RpcServerThread thread(fakes.Services(), test::OwnRights());
    thread.Start(port, "");
    thread.WaitStarted();
    AutomationProxy proxy("127.0.0.1", port, Bounded());
    auto waiting = std::async(std::launch::async, [&] { return proxy.PrepareODV2ForExecution(1, 0); });
    // Still pending after 300 ms, so there is a wait for Stop to end.
    EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
    thread.Stop(2s);
    waiting.get(); // returned, whatever the answer
    // The call asked for scenario mode with 1, but the window never became ready, so the mode must
    // not have been entered.
    EXPECT_EQ(fakes.automation.ScenarioRunning(), 0);
}

TEST(RpcServerThread, UnusablePortIsReportedWithItsNumber) {
    test::InstalledFakes fakes;
    const std::uint16_t taken = static_cast<std::uint16_t>(test::FreePort());
    RpcServerThread first(fakes.Services(), test::OwnRights());
    // Keeps the port occupied until the end of the test, so that the first case finds it taken.
    first.Start(taken, "");
    first.WaitStarted();
    const struct {
        std::uint32_t port;
        const char* text;
    } cases[] = {{taken, nullptr}, {0, "0"}, {65536, "65536"}, {4000000000u, "4000000000"}};
    for (const auto& c : cases) {
        // The cases share one prompt; without this the count of one box would include those of
        // earlier cases.
        fakes.prompt.Clear();
        RpcServerThread thread(fakes.Services(), test::OwnRights());
        thread.Start(c.port, "");
        thread.WaitStarted();
        EXPECT_FALSE(thread.Serving());
        // Stop also has to work on a thread that never served. It comes before the count, so a
        // second box shown while stopping would be noticed.
        thread.Stop();
        ASSERT_EQ(fakes.prompt.Requests().size(), 1u) << c.port;
        const PromptRequest box = fakes.prompt.Requests()[0];
        const std::string number = c.text != nullptr ? c.text : std::to_string(taken);
        EXPECT_EQ(
            box.text,
            "The dialog with Automation Tool is impossible. Automation Tool for Ondara V2 will not work "
            "properly.\nPlease check if the TCP/IP port " +
                number + " is available (used by RPC Stack).");
        EXPECT_EQ(box.title, "Ondara V2 Vareveze");
        EXPECT_EQ(box.icon, PromptIcon::Error);
    }
    first.Stop();
}

// A port below 1024 refused for want of the right names what gives it and the settings file; a
// failure for any other reason keeps the text that asks whether the port is available.
TEST(RpcServerThread, APortRefusedForWantOfTheRightNamesWhatGivesIt) {
    constexpr std::uint16_t kLowPort = 1003;
    test::InstalledFakes fakes;
    test::RunWithoutNetworkRights([&] {
        // Where the machine lets every program have such a port, there is no refusal to see.
        if (!test::LowPortRefused(kLowPort)) {
            // Leaves only the lambda; the test goes on below with no box recorded.
            return;
        }
        RpcServerThread thread(fakes.Services(), test::OwnRights());
        // The settings path given here has to come back in the text of the box.
        thread.Start(kLowPort, "/home/u/.config/Corvane/OndaraV2Darivovi.ini");
        thread.WaitStarted();
        EXPECT_FALSE(thread.Serving());
        thread.Stop();
    });
    if (fakes.prompt.Requests().empty()) {
        // GTEST_SKIP returns from the function it stands in, so it is used here and not in the
        // lambda, where it would not end the test.
        GTEST_SKIP() << "this machine gives port " << kLowPort << " without the right";
    }
    ASSERT_EQ(fakes.prompt.Requests().size(), 1u);
    const PromptRequest box = fakes.prompt.Requests()[0];
    EXPECT_EQ(
        box.text,
        "The dialog with Automation Tool is impossible. Automation Tool for Ondara V2 will not work "
        "properly.\n"
        "The TCP/IP port 1003 (used by RPC Stack) is below 1024, and Ondara V2 was started without the "
        "right to use such a port. Start Ondara V2 through ElevateOndaraV2 or use a build that holds the "
        "cap_net_bind_service capability, or set RPCPort to a port above 1023 in the settings file "
        "/home/u/.config/Corvane/OndaraV2Darivovi.ini.");
    EXPECT_EQ(box.title, "Ondara V2 Vareveze");
    EXPECT_EQ(box.icon, PromptIcon::Error);
}

// During the start-up a failure is held, and said once by the end of the start-up, which waits for
// the thread to know.
TEST(RpcServerThread, AStartUpFailureIsSaidOnceAtTheEndOfTheStartUp) {
    test::InstalledFakes fakes;
    const std::uint16_t taken = static_cast<std::uint16_t>(test::FreePort());
    RpcServerThread first(fakes.Services(), test::OwnRights());
    first.Start(taken, "");
    first.WaitStarted();
    RpcServerThread thread(fakes.Services(), test::OwnRights());
    // Comes before Start, since the thread may fail at once and its box has to be held from the
    // beginning.
    thread.BeginStartUp();
    thread.Start(taken, "");
    thread.WaitStarted();
    // The failure is settled once WaitStarted has returned, so an empty list means that the box is
    // held and not merely late.
    EXPECT_TRUE(fakes.prompt.Requests().empty());
    thread.EndStartUp();
    ASSERT_EQ(fakes.prompt.Requests().size(), 1u);
    EXPECT_NE(fakes.prompt.Requests()[0].text.find("check if the TCP/IP port " + std::to_string(taken)),
              std::string::npos);
    // Ending the start-up again must not repeat the box: the count stays at one.
    thread.EndStartUp();
    EXPECT_EQ(fakes.prompt.Requests().size(), 1u);
    thread.Stop();
    first.Stop();

    // Nothing started (the multiple-instance mode): nothing to wait for.
    RpcServerThread idle(fakes.Services(), test::OwnRights());
    idle.BeginStartUp();
    // Has to return although no thread will ever report, and the count is still the one box from
    // above.
    idle.EndStartUp();
    EXPECT_EQ(fakes.prompt.Requests().size(), 1u);
}

// Packs its requests by hand, so the wire layout is checked apart from the proxy's own packing. In
// the answers to opnums 0 and 1 the severity is read at byte 0, the text at byte 3 and the
// returned value at bytes 516 to 519. Near the end come opnum 7 and a request cut to 14 bytes,
// both expected to raise an error, and then opnum 5 again to show that the server still answers
// after them.
constexpr const char* kScript = R"PY(
import struct, sys
from impacket.dcerpc.v5 import transport
from impacket.uuid import uuidtup_to_bin

host, port = sys.argv[1], int(sys.argv[2])
dce = transport.TCPTransport(host, port).get_dce_rpc()
dce.connect()
dce.bind(uuidtup_to_bin(('faf75407-b78b-4acc-9f37-8a271a9b790e', '1.0')))

def call(opnum, stub=b''):
    dce.call(opnum, stub)
    return dce.recv()

print('version 0x%08x' % struct.unpack('<I', call(2)[:4]))
print('pool %d' % struct.unpack('<i', call(5)[:4]))
print('register %d' % struct.unpack('<i', call(6, struct.pack('<ii', 77, 1))[:4]))
answer = call(0, struct.pack('<i', 14) + b'\0' * 28)
print('wait %d %r' % (struct.unpack('<i', answer[516:520])[0], answer[:2]))
answer = call(1, struct.pack('<i', 23) + b'\0' * 600)
print('setcnx %d %r %s' % (struct.unpack('<i', answer[516:520])[0], answer[:2], answer[3:answer.index(b'\0', 3)].decode()))
try:
    call(7)
    print('opnum 7 answered')
except Exception as e:
    print('opnum 7 raised', str(e))
try:
    call(0, struct.pack('<i', 8) + b'\0' * 10)
    print('short answered')
except Exception as e:
    print('short raised', str(e))
print('pool again %d' % struct.unpack('<i', call(5)[:4]))
sys.stdout.flush()
)PY";

TEST(RpcServerThread, StandardClientCallsTheProcedures) {
    if (!test::ImpacketAvailable()) {
        GTEST_SKIP() << "python3-impacket is not installed for /usr/bin/python3";
    }
    test::InstalledFakes fakes;
    const std::uint16_t port = static_cast<std::uint16_t>(test::FreePort());
    RpcServerThread thread(fakes.Services(), test::OwnRights());
    thread.Start(port, "");
    thread.WaitStarted();
    const std::string output = test::RunImpacket(kScript, "127.0.0.1 " + std::to_string(port));
    // Adds the script's whole output to the message of each check that fails below.
    SCOPED_TRACE(output);
    EXPECT_NE(output.find("version 0x20700000\n"), std::string::npos);
    // The newline belongs to the sought text, so that 10 would not pass for 1.
    EXPECT_NE(output.find("pool 1\n"), std::string::npos);
    EXPECT_NE(output.find("register 4321\n"), std::string::npos);
    // The severity is the character 0 followed by its ending zero byte, not the number 0.
    EXPECT_NE(output.find("wait 0 b'0\\x00'\n"), std::string::npos);
    EXPECT_NE(output.find("setcnx -1 b'2\\x00' Error: command not available\n"), std::string::npos);
    EXPECT_NE(output.find("opnum 7 raised nca_s_op_rng_error"), std::string::npos);
    EXPECT_NE(output.find("short raised rpc_x_bad_stub_data"), std::string::npos);
    EXPECT_NE(output.find("pool again 1\n"), std::string::npos);
    // Registered by the script's process, which has ended since.
    EXPECT_EQ(fakes.automation.ToolWindow(), 0);
    thread.Stop();
}

} // namespace
} // namespace ondara
