// Renders the settings dialogs and the wizard's steps in realistic states into the build's
// gallery folder for review.

#include "common/widgets/message_box_prompt.h"
#include "main_program/controls/visual_style.h"
#include "main_program/core/default_context.h"
#include "main_program/main_window/about_dialog.h"
#include "main_program/main_window/auto_complete_dialog.h"
#include "main_program/main_window/forewarnings_dialog.h"
#include "main_program/main_window/general_parameters_dialog.h"
#include "main_program/main_window/getting_started_dialogs.h"
#include "main_program/main_window/tcpip_stack_dialog.h"
#include "main_program/remote/rpc_server_thread.h"
#include "tests/settings_dialogs/dialogs_test_support.h"
#include "tests/support/fake_histories.h"
#include "tests/support/test_env.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>

namespace ondara {
namespace {

// Supplies a default context for the dialogs to draw. SaveGallery fails a test only when a picture
// cannot be saved or is empty; how the picture looks is not compared with anything.
class SettingsGallery : public ::testing::Test {
protected:
    SettingsGallery() {
        UseProgramStyle();
        FillDefaultContext(*image, 0);
    }
    test::TempDir dir;
    // Declared before image, which takes its address from this object.
    std::unique_ptr<ContextState> context = std::make_unique<ContextState>();
    ContextImage* image = &context->LiveContextImage;
};

TEST_F(SettingsGallery, SettingsDialogs) {
    platform::SettingsStore profile(dir.file("user.ini"), dir.file("machine.ini"));
    // Set before the dialog is made, so that the picture shows these values and not, for instance,
    // the default refresh period of 2.
    image->refreshPeriod = 5;
    image->tcpEchoWait = 1500;
    GeneralParametersDialog general(*context, profile);
    test::SaveGallery(general, "general_parameters.png");

    // Written before the dialog is made: a tcp_rmem line is what makes it open with the window
    // size checked, here with 262144 in the field.
    test::WriteFile(dir.file("stack.conf"),
                    "net.ipv4.tcp_rmem = 4096 262144 262144\nnet.ipv4.tcp_sack = 1\n");
    SysctlDropInStore store(dir.file("stack.conf"), [] { return true; });
    TcpipStackDialog stack(store, 7);
    test::SaveGallery(stack, "tcpip_stack_parameters.png");

    test::SomeHistories histories;
    AutoCompleteDialog autoComplete(*context, histories);
    test::SaveGallery(autoComplete, "auto_complete.png");

    ForewarningsDialog forewarnings;
    test::SaveGallery(forewarnings, "forewarnings.png");

    AboutDialog about;
    test::SaveGallery(about, "about.png");

    // A question as both programs ask it.
    std::unique_ptr<QMessageBox> box = MakeMessageBox(
        {"Ondara V2 Vareveze",
         "The file \"/home/user/Public/Corvane/Ondara V2/Ondara V2 Files/receiver statistics.Log\" already "
         "exists.\nDo you want to replace it? Its statistics are lost.",
         PromptIcon::Question, PromptButtons::YesNoCancel});
    // The box is only shown and grabbed, never executed, so no answer is needed and the test does
    // not block.
    test::SaveGallery(*box, "message_box.png");

    // The RPC port below 1024 of a run without its right.
    std::unique_ptr<QMessageBox> portBox = MakeMessageBox(
        {"Ondara V2 Vareveze", PortNeedsRightText("1003", "/home/user/.config/Corvane/OndaraV2Darivovi.ini"),
         PromptIcon::Error, PromptButtons::Ok});
    test::SaveGallery(*portBox, "message_box_rpc_port_right.png");
}

TEST_F(SettingsGallery, WizardSteps) {
    StartingModeSelection opening;
    // Each step is prepared by hand and drawn alone. The wizard itself does not run, so no modal
    // loop has to be ended.
    opening.Prepare(false, false);
    test::SaveGallery(opening, "getting_started_0_opening.png");

    MonoOrMultiDialog mono;
    mono.Prepare(true);
    test::SaveGallery(mono, "getting_started_1_one_pc.png");
    // The same dialog is prepared a second time while still visible from the first picture, so
    // Prepare has to replace the earlier choice completely.
    mono.Prepare(false);
    test::SaveGallery(mono, "getting_started_1_two_pcs.png");

    RoleSelectionDialog role;
    role.Prepare();
    test::SaveGallery(role, "getting_started_2_role.png");

    StartConnectionDialog start(*image);
    start.Prepare(true, true);
    test::SaveGallery(start, "getting_started_3_send_one_pc.png");
    // The two-PC state gets a dialog of its own, so nothing from the one-PC picture can carry over
    // into it.
    StartConnectionDialog startTwo(*image);
    startTwo.Prepare(false, true);
    test::SaveGallery(startTwo, "getting_started_3_send_two_pcs.png");

    ReceiveConnectionDialog receive;
    receive.Prepare();
    // This step and the role step are built without the image, unlike the sending step.
    test::SaveGallery(receive, "getting_started_3_receive.png");
}

} // namespace
} // namespace ondara
