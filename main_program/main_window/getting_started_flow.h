#pragma once

// The Getting Started wizard without its windows: the five steps and how they follow each other,
// the checks of the sending step, and what the wizard sets up at its end. The steps' dialogs and
// the program's actions come through two interfaces, so the flow runs with fakes in tests.

#include "main_program/core/address.h"
#include "main_program/core/context_image.h"

#include <optional>
#include <string>
#include <string_view>

namespace ondara {

inline constexpr char kWizardTitle[] = "Ondara V2 Vareveze - Getting Started (IPv4)";
inline constexpr int kStringReceiverReady = 252;
inline constexpr char kWizardDefaultPort[] = "2009";
inline constexpr char kOnePcAddress[] = "127.0.0.1";
inline constexpr char kTwoPcAddress[] = "192.168.0.1";
inline constexpr std::int32_t kWizardTcpRate = 200; // kb/s
inline constexpr std::int32_t kWizardUdpRate = 100;
// The pictures of the last steps, by resource id.
inline constexpr int kWizardPictureTwoPcs = 264;
inline constexpr int kWizardPictureReceiver = 265;
inline constexpr int kWizardPictureOnePc = 266;

// The caption of a step: 0 the opening question, 1 to 3 " - Step n/3".
std::string WizardCaption(int step);

// How a step ended.
enum class StepEnd { Next, Back, Quit };

struct OpeningAnswer {
    bool yes = false;
    bool dontShowAgain = false;
};
struct MonoOrMultiAnswer {
    StepEnd end = StepEnd::Quit;
    bool onePc = true;
};
struct RoleAnswer {
    StepEnd end = StepEnd::Quit;
    bool sender = true;
};
struct ReceiveAnswer {
    StepEnd end = StepEnd::Quit;
    std::string port;
};
struct StartAnswer {
    StepEnd end = StepEnd::Quit;
    std::string address;
    std::string port;
};

// The five dialogs of one run. Each keeps its own choices while the user goes back and forth.
class GettingStartedDialogs {
public:
    virtual ~GettingStartedDialogs() = default;
    // fromMenu: the check box shows startingMode but cannot be changed.
    virtual OpeningAnswer RunOpening(bool fromMenu, bool startingMode) = 0;
    // onePc: the choice shown when the step opens.
    virtual MonoOrMultiAnswer RunMonoOrMulti(bool onePc) = 0;
    virtual RoleAnswer RunRole() = 0;
    virtual ReceiveAnswer RunReceive() = 0;
    virtual StartAnswer RunStart(bool onePc, bool senderRole) = 0;
};

// What the wizard does to the program.
class GettingStartedActions {
public:
    virtual ~GettingStartedActions() = default;
    // "Don't show this window next time.": StartingMode = 1 in the profile and in the program.
    virtual void SaveStartingMode() = 0;
    // File New without the save question.
    virtual void ResetContext() = 0;
    // Receiver rows #01 TCP and #02 UDP on `port`, the receiver tab, Start Receiving.
    virtual void SetUpReceiver(std::int32_t port) = 0;
    // Sender rows #01 TCP at 200 kb/s and #02 UDP at 100 kb/s to address:port, the sender
    // statistics tab, Start All.
    virtual void SetUpSender(const std::string& address, std::int32_t port) = 0;
};

// One run of the wizard, from the opening question to its end.
void RunGettingStarted(GettingStartedDialogs& dialogs, GettingStartedActions& actions, bool fromMenu,
                       bool startingMode);

// The port typed in a step; nothing outside 1 to 65,535.
std::optional<std::int32_t> WizardPort(std::string_view text);

// What the receiver and sender set-ups write into the connection records.
void SetUpReceiverRecords(ContextImage& image, std::int32_t port);
void SetUpSenderRecords(ContextImage& image, const std::string& address, std::int32_t port);

// The sending step's texts and fields as it opens.
struct StartStepView {
    std::string address;
    std::string intro; // text 2025
    std::string groupCaption;
    std::string addressLabel;
    std::string finalHint; // text 2038
    bool fieldsEnabled = true;
    int picture = 0;
};
StartStepView StartStepOpening(bool onePc);

// "Generate Traffic" is offered while an address is typed and the port is not marked invalid.
bool GenerateTrafficEnabled(std::string_view address, bool portInvalid);

// "Generate Traffic": the address must resolve as IPv4 with sender connection #01's port and
// socket type; two PCs as Sender also asks whether PC #2's Receiver runs. False keeps the step open
// (its message was shown through the current prompt).
bool ConfirmStartStep(const std::string& address, bool twoPcSender, const ContextImage& image,
                      const AddressResolver& resolver = SystemResolver());

} // namespace ondara
