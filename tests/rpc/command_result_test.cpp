/*
 * Checks the severity digit and the text that SetCommandResult writes for a command error code.
 * Besides the code, the call takes its sources: the outcomes of the 16 sender and 16 receiver
 * connections, and a text buffer for each of the two parts. Some texts are fixed, some list the
 * connections that have a certain outcome, and some are taken from a part's buffer, which is empty
 * afterwards. The tests clear a result before its first use and read it back through
 * ResultSeverity and ResultText.
 */
#include "automation_interface/command_result.h"

#include "common/text_field.h"

#include <gtest/gtest.h>

#include <array>

namespace ondara {
namespace {

// A row of the table below. Severity is a digit kept as text: in these rows "0" goes with an empty
// text, "1" with a warning and "2" with an error.
struct ResultCase {
    CommandErrorCode code;
    const char* severity;
    const char* text;
};

// One set of outcomes serves all rows, so a row also shows which outcome its code lists: 20 and 32
// list sender outcome 1, 27 and 28 outcome 2, 30 outcome 3, while 23 and 24 list receiver outcome
// 1. Codes 4, 5, 39 and 40 need a text buffer and have tests of their own. The codes 41 and -1
// give severity "0" and no text.
TEST(CommandResultTexts, EveryCodeHasItsSeverityAndText) {
    // Sender outcomes: #03 and #11 are 1, #05 is 2, #07 and #16 are 3. Receiver: #02 and #16.
    std::array<std::int32_t, 16> sender{};
    // The index is the connection number less one, so sender[2] is shown as #03 and sender[10] as
    // #11.
    sender[2] = sender[10] = 1;
    sender[4] = 2;
    sender[6] = sender[15] = 3;
    std::array<std::uint8_t, 16> receiver{};
    receiver[1] = receiver[15] = 1;
    const ResultCase cases[] = {
        {1, "2", "Error: The Local IPv4 address you specified was not found"},
        {2, "2", "Error: The Local IPv6 address you specified was not found"},
        {3, "2", "Error: IPv6 is not available on this computer"},
        {6, "2",
         "Error: can't set the export statistics parameters for the Sender part (at least one connection is "
         "running)."},
        {7, "2",
         "Error: can't set the export statistics parameters for the Receiver part (the Receiver is "
         "running)."},
        {8, "1", "Warning: The statistics export is already activated."},
        {9, "0", ""},
        {10, "1", "Warning: The export process for statistics is already stopped."},
        {11, "1", "Warning: The statistics export is already activated."},
        {12, "2", "Error: The statistics parameters are not defined."},
        {13, "2", "Error: The statistics parameters are not defined."},
        {14, "0", ""},
        {15, "1", "Warning: The export process for statistics is already stopped."},
        {16, "2", "Error: can't create/open the Sender statistics file."},
        {17, "2", "Error: can't create/open the Receiver statistics file."},
        {18, "2", "Error: the maximal size of the Sender statistics file has been reached."},
        {19, "2", "Error: the maximal size of the Receiver statistics file has been reached."},
        {20, "1", "Warning: Connection(s) #03 #11: invalid IP Address"},
        {21, "2", "Error: Can't execute this command. The Receiver part is still running"},
        {22, "1", "Warning: Can't execute this command. The Receiver part is still running"},
        {23, "1", "Warning: Connection(s) #02 #16: invalid IP Address"},
        {24, "1",
         "Warning: Connection(s) #02 #16: not started. For more information, please see the Receiver Tab of "
         "The "
         "OndaraV2 Vareveze software."},
        {25, "2", "Error: no connection can be launched."},
        {26, "1", "Warning: Connections are already stopped"},
        {27, "1", "Warning: Connection #05: can't be started."},
        {28, "2", "Error: Connection #05: no resource available to start the connection."},
        {29, "2", "Error: can't load the context file (at least one connection is running)."},
        {30, "1", "Warning on the connection(s) #07 #16: (connection(s) already active)."},
        {31, "0", ""},
        {32, "1", "Warning: Connection(s) #03 #11 are already stopped"},
        {33, "0", ""},
        {34, "1", "Warning: The receiver is already stopped."},
        {35, "2", "Error: Receiver must be stopped to disable the statistics export."},
        {36, "2", "Error: Receiver must be stopped to enable the statistics export."},
        {37, "2", "Error: All connections must be stopped to enable the statistics export."},
        {38, "2", "Error: All connections must be stopped to disable the statistics export."},
        {41, "0", ""},
        {-1, "0", ""},
    };
    for (const ResultCase& c : cases) {
        CommandResult result;
        ClearCommandResult(result);
        // The braces hold the sender outcomes, the receiver outcomes, the sender's text buffer and
        // the receiver's, in that order. The empty ones supply no buffer.
        SetCommandResult(result, c.code, {sender, receiver, {}, {}});
        EXPECT_EQ(ResultSeverity(result), c.severity) << c.code;
        EXPECT_EQ(ResultText(result), c.text) << c.code;
    }
}

// Code 32 words its verb by the number of connections listed: "is" for none or one, "are" from two
// on.
TEST(CommandResultTexts, StoppedListChoosesSingularOrPlural) {
    const struct {
        std::vector<int> listed; // connection numbers with outcome 1
        const char* text;
    } cases[] = {
        {{}, "Warning: Connection(s) is already stopped"},
        {{5}, "Warning: Connection(s) #05 is already stopped"},
        {{5, 6}, "Warning: Connection(s) #05 #06 are already stopped"},
    };
    for (const auto& c : cases) {
        std::array<std::int32_t, 16> sender{};
        // Puts outcome 2 on connection #01, which must stay out of all three texts.
        sender[0] = 2; // other outcomes are not listed
        for (int n : c.listed) {
            sender[n - 1] = 1;
        }
        CommandResult result;
        ClearCommandResult(result);
        SetCommandResult(result, 32, {sender, {}, {}, {}});
        EXPECT_EQ(ResultText(result), c.text);
    }
}

// Code 4 takes its text from the sender's buffer and code 5 from the receiver's. Taking a text
// empties its buffer, so the same error is not reported twice.
TEST(CommandResultTexts, LoadErrorsAreTakenOnce) {
    char senderError[kAutomationErrorSize];
    char receiverError[kAutomationErrorSize];
    CopyText(senderError, "Invalid context file size.");
    CopyText(receiverError, std::string(300, 'x')); // cut to the field
    CommandResult result;
    ClearCommandResult(result);
    SetCommandResult(result, 4, {{}, {}, senderError, receiverError});
    EXPECT_EQ(ResultSeverity(result), "2");
    EXPECT_EQ(ResultText(result), "Invalid context file size.");
    EXPECT_EQ(TextOf(senderError), "");
    // Code 4 leaves the receiver's text alone; 254 of the 300 characters fitted into the buffer.
    EXPECT_EQ(TextOf(receiverError).size(), 254u);
    // The repeated call finds the buffer empty: the severity remains "2", but the text is empty.
    // The result was not cleared in between, so this also shows that the earlier text is replaced.
    SetCommandResult(result, 4, {{}, {}, senderError, receiverError});
    EXPECT_EQ(ResultSeverity(result), "2");
    EXPECT_EQ(ResultText(result), "");
    SetCommandResult(result, 5, {{}, {}, senderError, receiverError});
    EXPECT_EQ(ResultText(result), std::string(254, 'x'));
    EXPECT_EQ(TextOf(receiverError), "");
}

// Codes 39 and 40 set the buffer's text, here the file name and the cause, into a sentence of
// their own, where codes 4 and 5 pass it on as it is.
TEST(CommandResultTexts, ExportWriteFailuresNameTheirPartsFileAndCause) {
    const struct {
        CommandErrorCode code;
        const char* text;
    } cases[] = {
        {39, "Error: can't write the Sender statistics file '/tmp/s.log' (No space left on device)."},
        {40, "Error: can't write the Receiver statistics file '/tmp/s.log' (No space left on device)."},
    };
    for (const auto& c : cases) {
        char partText[kAutomationErrorSize];
        CopyText(partText, "'/tmp/s.log' (No space left on device)");
        // Only the buffer of the part named by the code is set, so a text read from the other
        // part's buffer would lack the file name.
        CommandResultSources sources;
        (c.code == 39 ? sources.senderAutomationError : sources.receiverAutomationError) = partText;
        CommandResult result;
        ClearCommandResult(result);
        SetCommandResult(result, c.code, sources);
        EXPECT_EQ(ResultSeverity(result), "2");
        EXPECT_EQ(ResultText(result), c.text);
        // The text is used up here as well.
        EXPECT_EQ(TextOf(partText), "");
    }
}

} // namespace
} // namespace ondara
