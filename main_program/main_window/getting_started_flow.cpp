/*
 * Runs the wizard as a small state machine: each pass of the loop opens one dialog through
 * GettingStartedDialogs, and its answer picks the next step. The context is not touched until the
 * loop has ended with Done; then the last answers are turned into calls on GettingStartedActions,
 * receiver before sender. The remaining functions are free of windows of their own: they fill the
 * first two connection records, describe the sending step as it opens and check it before it may
 * close.
 */
#include "main_program/main_window/getting_started_flow.h"

#include "common/program_names.h"
#include "common/prompt.h"
#include "common/text_field.h"
#include "main_program/resources/strings.h"

namespace ondara {

namespace {

// Done has no dialog; it marks that the answers are complete and the loop may end.
enum class Step { MonoOrMulti, Role, Receive, Start, Done };

} // namespace

std::string WizardCaption(int step) {
    std::string caption = kWizardTitle;
    if (step >= 1 && step <= 3) {
        caption += " - Step " + std::to_string(step) + "/3";
    }
    return caption;
}

std::optional<std::int32_t> WizardPort(std::string_view text) {
    // Five characters at most keep the sum below at 99,999 or less, so it cannot overflow. Leading
    // zeros count towards the length: "00080" gives 80, "000080" is refused.
    if (text.empty() || text.size() > 5) {
        return std::nullopt;
    }
    std::int32_t port = 0;
    for (char c : text) {
        // Only plain digits pass, so a sign, a space or a decimal point anywhere refuses the whole
        // text.
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        port = port * 10 + (c - '0');
    }
    // Catches what five digits can still express outside the range: 0, and 65536 to 99999.
    if (port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

void RunGettingStarted(GettingStartedDialogs& dialogs, GettingStartedActions& actions, bool fromMenu,
                       bool startingMode) {
    // A: the opening question.
    const OpeningAnswer opening = dialogs.RunOpening(fromMenu, startingMode);
    // Comes before the test of the answer, so the check box is honoured even when the user says
    // No.
    if (opening.dontShowAgain) {
        actions.SaveStartingMode();
    }
    if (!opening.yes) {
        return;
    }

    bool onePc = true;       // WizardOnePc
    bool presetOnePc = true; // the choice step B shows
    bool senderRole = true;  // WizardSenderRole
    // Both answers live outside the loop because they are read after it. Reopening a step
    // overwrites its answer, so the last visit counts.
    ReceiveAnswer receive;
    StartAnswer start;
    Step step = Step::MonoOrMulti;
    for (;;) {
        switch (step) {
        case Step::MonoOrMulti: { // B
            const MonoOrMultiAnswer answer = dialogs.RunMonoOrMulti(presetOnePc);
            // There is no earlier step to return to, so Back ends the wizard here just as Quit
            // does.
            if (answer.end != StepEnd::Next) {
                return;
            }
            onePc = answer.onePc;
            // Remembered so that coming back to this step shows the last choice rather than the
            // initial one.
            presetOnePc = onePc;
            step = onePc ? Step::Start : Step::Role;
            break;
        }
        case Step::Role: { // C
            const RoleAnswer answer = dialogs.RunRole();
            if (answer.end == StepEnd::Back) {
                presetOnePc = onePc;
                step = Step::MonoOrMulti;
                break;
            }
            if (answer.end != StepEnd::Next) {
                return;
            }
            senderRole = answer.sender;
            step = senderRole ? Step::Start : Step::Receive;
            break;
        }
        case Step::Receive: // D
            receive = dialogs.RunReceive();
            if (receive.end == StepEnd::Back) {
                step = Step::Role;
                break;
            }
            if (receive.end != StepEnd::Next) {
                return;
            }
            step = Step::Done;
            break;
        case Step::Start: // E
            start = dialogs.RunStart(onePc, senderRole);
            if (start.end == StepEnd::Back) {
                // Back retraces the way in: with one PC the role step was skipped, so it must be
                // skipped on the way back too.
                if (onePc) {
                    presetOnePc = onePc;
                    step = Step::MonoOrMulti;
                } else {
                    step = Step::Role;
                }
                break;
            }
            if (start.end != StepEnd::Next) {
                return;
            }
            step = Step::Done;
            break;
        case Step::Done:
            break;
        }
        // The breaks inside the switch leave only the switch, so the loop needs its own exit.
        if (step == Step::Done) {
            break;
        }
    }

    // onePc is tested first because senderRole may be left over from an earlier path. Choosing two
    // PCs and Receiver, then going back and choosing one PC, leaves senderRole false, yet both
    // sides are still set up here.
    const bool receiverHere = onePc || !senderRole;
    if (receiverHere) {
        // F: the receiver of this PC.
        const std::optional<std::int32_t> port = WizardPort(onePc ? start.port : receive.port);
        if (!port) {
            return;
        }
        // The reset has to come before the set-up, which would otherwise be wiped. With one PC it
        // must not be repeated before the sender, or the receiver's rows would go with it.
        actions.ResetContext();
        actions.SetUpReceiver(*port);
        // A PC that only receives is finished here; its sending step gave no address or port to go
        // on with.
        if (!onePc) {
            CurrentPrompt().Show(
                {kWizardTitle, LoadString(kStringReceiverReady), PromptIcon::Information, PromptButtons::Ok});
            return;
        }
    } else {
        actions.ResetContext();
    }
    // G: the sender of this PC.
    const std::optional<std::int32_t> port = WizardPort(start.port);
    if (!port) {
        return;
    }
    actions.SetUpSender(start.address, *port);
}

// Both records can take the same number because TCP and UDP ports are separate spaces. Only
// records 0 and 1 are written; the others keep what they hold.
void SetUpReceiverRecords(ContextImage& image, std::int32_t port) {
    CnxParameters& tcp = image.ReceiverCnx[0];
    tcp.port = port;
    tcp.portInvalid = 0;
    tcp.protocol = kProtocolTcp;
    CnxParameters& udp = image.ReceiverCnx[1];
    udp.port = port;
    udp.portInvalid = 0;
    udp.protocol = kProtocolUdp;
}

void SetUpSenderRecords(ContextImage& image, const std::string& address, std::int32_t port) {
    const std::int32_t protocols[2] = {kProtocolTcp, kProtocolUdp};
    const std::int32_t rates[2] = {kWizardTcpRate, kWizardUdpRate};
    // The index ties record, protocol and rate together: record 0 is TCP at 200 kb/s, record 1 is
    // UDP at 100, so 300 kb/s in total go to the one address and port.
    for (int n = 0; n < 2; ++n) {
        CnxParameters& c = image.SenderCnx[n];
        CopyText(c.address, address);
        c.port = port;
        c.portInvalid = 0;
        c.protocol = protocols[n];
        c.generator.useBitRate = 1;
        c.generator.bitRate = rates[n];
    }
}

StartStepView StartStepOpening(bool onePc) {
    StartStepView view;
    if (onePc) {
        view.address = kOnePcAddress;
        view.intro =
            "The data are generated from the <b>Sender</b> to the <b>Receiver</b> of Ondara V2 on your PC.";
        view.groupCaption =
            "For this configuration, the IPv4 address and port number used are specified as follows";
        view.addressLabel = "IPv4 Address:";
        view.finalHint =
            "To start the <b>Sender</b> and the <b>Receiver</b>, click on the \"Generate Traffic\" "
            "button.";
        // With one PC the address is the loopback address and nothing is left to choose, so the
        // fields are locked. With two PCs the address is only a starting value to type over.
        view.fieldsEnabled = false;
        view.picture = kWizardPictureOnePc;
    } else {
        view.address = kTwoPcAddress;
        view.intro =
            "The data are generated by the <b>Sender</b> of the Ondara V2 based on the PC #1 and are "
            "received by the<BR><b>Receiver</b> of the Ondara V2 based on the PC #2.";
        view.groupCaption = "Type the IPv4 address of the PC #2 and the port number of its Receiver";
        view.addressLabel = "IPv4 Address of the PC #2:";
        view.finalHint = "To start the <b>Sender</b>, click on the \"Generate Traffic\" button.";
        view.fieldsEnabled = true;
        view.picture = kWizardPictureTwoPcs;
    }
    return view;
}

// Checks only that some address is there, so "abc" enables the button; whether it resolves is left
// to ConfirmStartStep, which runs on the click.
bool GenerateTrafficEnabled(std::string_view address, bool portInvalid) {
    return !address.empty() && !portInvalid;
}

bool ConfirmStartStep(const std::string& address, bool twoPcSender, const ContextImage& image,
                      const AddressResolver& resolver) {
    const CnxParameters& first = image.SenderCnx[0];
    // A port outside the range becomes 0 before the cast; -1 would otherwise wrap to 4294967295.
    const auto port = static_cast<std::uint32_t>(first.port >= 0 && first.port <= 65535 ? first.port : 0);
    ResolvedAddress resolved;
    // Only success matters here: the resolved address is dropped, and SetUpSender later receives
    // the text as typed.
    if (!ResolveAddress(address, port, first.protocol == kProtocolTcp, &resolved, nullptr, 0, resolver)) {
        CurrentPrompt().Show(
            {kProductTitle,
             FormatText("The IP address '%s' can't be used to make a connection.\nThe resolution "
                        "process failed. Please try another address.",
                        address.c_str()),
             PromptIcon::Error, PromptButtons::Ok});
        return false;
    }
    // Asked only after the address has resolved, so the user is not questioned about PC #2 for an
    // address that cannot be used.
    if (twoPcSender) {
        const PromptAnswer answer =
            CurrentPrompt().Show({kWizardTitle,
                                  "Did you set up and start the Ondara V2 Receiver on "
                                  "PC #2?",
                                  PromptIcon::Information, PromptButtons::YesNo});
        if (answer != PromptAnswer::Yes) {
            return false;
        }
    }
    return true;
}

} // namespace ondara
