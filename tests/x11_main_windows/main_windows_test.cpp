// Every window the main program opens, and window classes made in the test without any call about
// the screen, on a 1024x600 screen that the run's window manager frames: each inside the screen, its bottom
// button reached and clicked. The main window itself is the real program's, in tests/x11/window_fit_test.cpp.

// The engine's headers come before any Qt header: one of them names a member "signals".
#include "main_program/remote/file_receiving_thread.h"

#include "main_program/controls/visual_style.h"
#include "main_program/core/context_state.h"
#include "main_program/core/default_context.h"
#include "main_program/help/help_codes.h"
#include "main_program/help/help_service.h"
#include "main_program/main_window/about_dialog.h"
#include "main_program/main_window/auto_complete_dialog.h"
#include "main_program/main_window/forewarnings_dialog.h"
#include "main_program/main_window/general_parameters_dialog.h"
#include "main_program/main_window/getting_started_dialogs.h"
#include "main_program/main_window/info_window.h"
#include "main_program/main_window/ipv6_packet_size_dialog.h"
#include "main_program/main_window/tcpip_stack_dialog.h"
#include "main_program/main_window/tcpip_stack_store.h"
#include "main_program/parameters/automatic_dialog.h"
#include "main_program/parameters/law_editor_dialog.h"
#include "main_program/parameters/law_table.h"
#include "main_program/parameters/unitary_dialog.h"
#include "main_program/remote/widgets/file_transfer_dialog.h"
#include "main_program/remote/widgets/serving_progress_window.h"
#include "main_program/statistics/widgets/column_chooser_dialog.h"
#include "main_program/statistics/widgets/export_dialog.h"
#include "platform/settings_store.h"
#include "tests/file_transfer/file_transfer_test_support.h"
#include "tests/support/config_cnx_builders.h"
#include "tests/support/fake_automation_services.h"
#include "tests/support/fake_dialog_openers.h"
#include "tests/support/fake_histories.h"
#include "tests/support/gallery_states.h"
#include "tests/support/recording_help.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/support/window_table.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <set>

namespace ondara {
namespace {

using test::Open;
using test::WindowRow;

// A live context with its defaults, and what the dialogs are handed.
struct ContextSetup {
    // The body runs after the member initializers below, so image is already bound when it is
    // filled. Structs that derive from this one get a filled image before their own members are
    // built, which is why several can make their dialog in a default member initializer.
    ContextSetup() { FillDefaultContext(image, 0); }
    test::TempDir dir;
    std::unique_ptr<ContextState> context = std::make_unique<ContextState>();
    // A reference into the object context owns, so it has to be declared after context. Members
    // are initialised in declaration order, and placed first it would go through a unique_ptr not
    // yet constructed.
    ContextImage& image = context->LiveContextImage;
    test::RecordingHelp help;
    test::FakeDialogOpeners openers;
    std::atomic<bool> guiReady{true};
};

// The dialog for one connection row, sender row 2 or receiver row 0. It is built in the
// constructor body because the record and the interfaces must be in their final state before the
// dialog receives them.
struct ConfigCnxSetup : ContextSetup {
    explicit ConfigCnxSetup(bool sender = true) {
        CnxParameters& record = sender ? image.SenderCnx[2] : image.ReceiverCnx[0];
        if (sender) {
            test::SourcePortRow(record);
        } else {
            // The receiver variant makes the fake interfaces fail before the dialog exists. This
            // is the row listed as "config_cnx_receiver_no_list", and no interface is chosen for
            // it afterwards.
            interfaces.fail = true;
        }
        window = std::make_unique<CConfigCnx>(sender ? 2 : 0, record, values, false, interfaces,
                                              context->ipv6Available, help, nullptr, test::NoDnsResolver());
        if (sender) {
            test::ChooseEth1InIPv4(*window);
        }
    }
    test::FakeInterfaces interfaces = test::ThreeInterfaces();
    RowInterfaceValues values;
    // Declared after the interfaces and values the dialog was handed, so it is destroyed before
    // them. The help, the context and the record in it belong to the base and go later still.
    std::unique_ptr<CConfigCnx> window;
};

// The table names a setup by its type alone and has no place for a constructor argument, so the
// receiver variant needs a type of its own.
struct ReceiverConfigCnxSetup : ConfigCnxSetup {
    ReceiverConfigCnxSetup() : ConfigCnxSetup(false) {}
};

// Two windows live here: the row's dialog in the base, and the address picker, which is the one
// under test. The picker is built from the selected interface, so it relies on the base
// constructor having chosen one.
struct AddressPickerSetup : ConfigCnxSetup {
    // The qualified name is needed: in this struct a plain window means the raw pointer below,
    // which has no value yet when picker is initialised.
    AddressPickerSetup()
        : picker(std::make_unique<CSelect_IPAddr>(*ConfigCnxSetup::window->State().SelectedEntry(), false)) {}
    std::unique_ptr<CSelect_IPAddr> picker;
    // Hides the base's window, so that code reading window from this struct gets the picker. It
    // must stay after picker, or get() would be called before picker is constructed. It owns
    // nothing.
    CSelect_IPAddr* window = picker.get();
};

// The connection and the side are template arguments, so each combination is a separate type for
// the table. UnitarySetup<2, false>, for example, edits ReceiverCnx[2] and switches it to
// generator mode, while UnitarySetup<0, true> sets only the protocol of SenderCnx[0].
template <int Cnx, bool Sender> struct UnitarySetup : ContextSetup {
    UnitarySetup() {
        CnxParameters& c = Sender ? image.SenderCnx[Cnx] : image.ReceiverCnx[Cnx];
        // The record is changed before the dialog is constructed, so that the dialog meets these
        // values from the start instead of the defaults.
        c.protocol = kProtocolTcp;
        if (!Sender) {
            c.receiverMode = kReceiverGenerator;
            c.generator.generatorType = 2;
        }
        window = std::make_unique<UnitaryParametersDialog>(image, openers, help, Cnx, Sender);
    }
    std::unique_ptr<UnitaryParametersDialog> window;
};

struct AutomaticSetup : ContextSetup {
    std::unique_ptr<AutomaticParametersDialog> window =
        std::make_unique<AutomaticParametersDialog>(image, 0, openers, help);
};

struct LawEditorSetup : ContextSetup {
    std::unique_ptr<LawEditorDialog> window =
        std::make_unique<LawEditorDialog>(0, LawTableOf(image, 0), 0, true, 0, guiReady, help);
};

struct GeneralParametersSetup : ContextSetup {
    // Both settings files lie in this setup's temporary directory, so the test does not depend on
    // the settings of whoever runs it. Declared before window, which is given the store.
    platform::SettingsStore profile{dir.file("user.ini"), dir.file("machine.ini")};
    std::unique_ptr<GeneralParametersDialog> window =
        std::make_unique<GeneralParametersDialog>(*context, profile);
};

struct AutoCompleteSetup : ContextSetup {
    test::SomeHistories histories;
    std::unique_ptr<AutoCompleteDialog> window = std::make_unique<AutoCompleteDialog>(*context, histories);
};

// Writes the file and returns its path in one call, so that it can stand inside a member
// initializer: the file is on disk before the store that is given the path gets constructed.
std::string StackFile(const test::TempDir& dir) {
    const std::string file = dir.file("stack.conf");
    test::WriteFile(file, "net.ipv4.tcp_rmem = 4096 262144 262144\nnet.ipv4.tcp_sack = 1\n");
    return file;
}

struct TcpipStackSetup {
    test::TempDir dir;
    // Must come after dir, which StackFile uses, and before window, which is given the store.
    SysctlDropInStore store{StackFile(dir), [] { return true; }};
    std::unique_ptr<TcpipStackDialog> window = std::make_unique<TcpipStackDialog>(store, 7);
};

// For dialogs that need no data and no preparation. It asks only for a default constructor, so the
// window classes made in this test go through it too.
template <typename Dialog> struct PlainSetup { std::unique_ptr<Dialog> window = std::make_unique<Dialog>(); };

struct OpeningQuestionSetup {
    // Prepare can be called here because window, though declared below, is initialised before the
    // constructor body runs. The other Getting Started setups rely on the same order.
    OpeningQuestionSetup() { window->Prepare(false, false); }
    std::unique_ptr<StartingModeSelection> window = std::make_unique<StartingModeSelection>();
};

template <bool OnePc> struct OnePcOrTwoSetup {
    OnePcOrTwoSetup() { window->Prepare(OnePc); }
    std::unique_ptr<MonoOrMultiDialog> window = std::make_unique<MonoOrMultiDialog>();
};

struct RoleSetup {
    RoleSetup() { window->Prepare(); }
    std::unique_ptr<RoleSelectionDialog> window = std::make_unique<RoleSelectionDialog>();
};

template <bool OnePc> struct StartStepSetup : ContextSetup {
    StartStepSetup() { window->Prepare(OnePc, true); }
    std::unique_ptr<StartConnectionDialog> window = std::make_unique<StartConnectionDialog>(image);
};

struct ReceiveStepSetup {
    ReceiveStepSetup() { window->Prepare(); }
    std::unique_ptr<ReceiveConnectionDialog> window = std::make_unique<ReceiveConnectionDialog>();
};

// The texts are fixed and nothing is computed from them. Their sizes agree with a 1500-byte packet
// and a 20-byte TCP header: 1500 - 20 - 20 = 1460 with IPv4's header, 1500 - 40 - 20 = 1440 with
// IPv6's.
struct IPv6QuestionSetup {
    std::unique_ptr<IPv6PacketSizeDialog> window = std::make_unique<IPv6PacketSizeDialog>(
        QStringLiteral("Ondara V2 Vareveze - Connection #03"),
        QStringLiteral("The current packet size is 1,460 Bytes. It's the maximum non fragmented packet size "
                       "for IPv4.\nTo continue to send non fragmented packets with IPv6, the maximum size "
                       "should be 1,440 Bytes.\nWould you like Ondara V2 changes the packet size to 1,440 "
                       "Bytes ?"));
};

struct ColumnChooserSetup : ContextSetup {
    std::unique_ptr<CChooseColumns> window = std::make_unique<CChooseColumns>(true, nullptr, image);
};

struct ExportSetup : ContextSetup {
    ExportSetup() {
        ExportParameters& e = image.ReceiverExportParameters;
        test::ReceiverExportToFile(e);
        // Built after the parameters are switched to a file export. The last callback returns an
        // empty optional at once, so it opens no further window during the check.
        window = std::make_unique<CExportSenderStats>(
            e, nullptr, image, 0, [] { return false; }, help,
            [](QWidget*, const std::string&) { return std::optional<std::string>(); });
    }
    std::unique_ptr<CExportSenderStats> window;
};

// The download dialog over the program's file server on loopback, stopped while it is open.
struct FileTransferSetup {
    FileTransferSetup() {
        // Assigns through the reference, so the image inside state changes. The receiving thread,
        // given state, and the dialog, given the image's address, therefore work on the same
        // object.
        image = test::DownloadingImage(test::FreePort(), dir.path());
        receiver = std::make_unique<FileReceivingThread>(state, settings, mainWindow, test::OwnRights(),
                                                         test::LoopbackServing());
        receiver->SetQuietStartup(true);
        // The quiet startup and the progress recorder are set before Start, so the thread has them
        // from its first moment.
        receiver->SetProgress(&progress);
        receiver->Start();
        FileTransferDialogOptions options;
        options.image = &image;
        options.autoCompleteActive = &autoComplete;
        options.receiver = receiver.get();
        options.globalHistory = &history;
        options.download.timings = test::FastTimings();
        window = std::make_unique<FileTransferDialog>(guiReady, help, nullptr, options);
        window->Open();
    }
    test::TempDir dir;
    ContextState state;
    ContextImage& image = state.LiveContextImage;
    MainSettings settings;
    test::FakeMainWindow mainWindow;
    test::RecordingProgress progress;
    std::atomic<bool> autoComplete{true};
    const std::atomic<bool> guiReady{false};
    std::vector<std::string> history;
    test::RecordingHelp help;
    std::unique_ptr<FileReceivingThread> receiver;
    // Last on purpose: members are destroyed in reverse order, so the dialog goes first, then the
    // receiver, and only then the history, flags, progress and state that they were given by
    // pointer or reference.
    std::unique_ptr<FileTransferDialog> window;
};

struct ServingProgressSetup {
    ServingProgressSetup() {
        window->SetField(ServingField::RemoteAddress, "192.168.10.7");
        window->SetField(ServingField::Port, "5000");
        window->SetField(ServingField::FileName,
                         "/home/user/Public/Corvane/Ondara V2/Ondara V2 Files/capture.bin");
    }
    std::unique_ptr<DownLoadRemote> window = std::make_unique<DownLoadRemote>();
};

struct InfoWindowSetup {
    std::unique_ptr<InfoWindow> window = std::make_unique<InfoWindow>(QStringLiteral(ONDARA_INFO_PAGE));
};

// The guide as a Help button opens it.
struct GuideSetup {
    GuideSetup() {
        // A fatal ASSERT cannot be used in a constructor, because it returns a value-less
        // statement from a void function. A failure here is recorded and the setup goes on to ask
        // for the viewer.
        EXPECT_EQ(help.Show("HELP-PARAMCNX-SENDER"), kHelpNoError);
        window = help.Viewer();
    }
    HelpService help{ONDARA_GUIDE_DIR};
    // A plain pointer, unlike in most setups: the window comes from help, and this struct does not
    // delete it.
    QWidget* window = nullptr;
};

// Window classes neither program has, made the way a new one would be, without a word about the
// screen: a dialog that gives itself a size larger than the screen, a window whose content asks
// for more than the screen has, and a dialog whose text wraps. The rule the application has fits
// them as it fits the others.
QPushButton* CancelButton(QWidget& window, QVBoxLayout& layout) {
    // Created without a parent. Adding it to the layout gives it one, provided the layout is
    // already installed on the window, as it is in the three callers below.
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    QObject::connect(cancel, &QPushButton::clicked, &window, &QWidget::close);
    layout.addWidget(cancel, 0, Qt::AlignRight);
    return cancel;
}

class NewDialogClass final : public QDialog {
public:
    NewDialogClass() {
        auto* layout = new QVBoxLayout(this);
        auto* list = new QListWidget;
        // The list scrolls by itself, so the 80 lines do not keep the dialog from being made
        // smaller. Only the size set below is too large.
        for (int line = 1; line <= 80; ++line) {
            list->addItem(QStringLiteral("Line %1").arg(line));
        }
        layout->addWidget(list);
        CancelButton(*this, *layout);
        // An explicit size replaces the one the layout would propose on show. It exceeds the
        // 1024x600 screen both ways, by 376 in width and 300 in height.
        resize(1400, 900);
    }
};

class LargeContent final : public QFrame {
public:
    // The preferred size is larger than the small screen, but the minimum below is only 200x100.
    // The layout may therefore shrink the content, which leaves room for the button under it.
    QSize sizeHint() const override { return {1300, 800}; }
    QSize minimumSizeHint() const override { return {200, 100}; }
};

class NewWindowClass final : public QWidget {
public:
    NewWindowClass() : QWidget(nullptr, Qt::Window) {
        setWindowTitle(QStringLiteral("A new window"));
        auto* layout = new QVBoxLayout(this);
        // Stretch 1 against the button's 0: the content takes the spare height and gives it up
        // first when the window is made lower.
        layout->addWidget(new LargeContent, 1);
        CancelButton(*this, *layout);
    }
};

// A dialog whose wrapped text, narrowed to its longest word, would be far higher than the screen.
class NewWrappingDialogClass final : public QDialog {
public:
    // The sentence has 13 words, so 25 repeats give 325. Even at two words a line that is more
    // than 160 lines, far beyond a height of 600.
    NewWrappingDialogClass() {
        auto* layout = new QVBoxLayout(this);
        auto* text =
            new QLabel(QStringLiteral("Every word of this text is read, whatever the size its window takes. ")
                           .repeated(25));
        // Makes the label's height depend on its width. Without wrapping the whole text would be a
        // single line, and the case would test width instead of height.
        text->setWordWrap(true);
        layout->addWidget(text);
        CancelButton(*this, *layout);
    }
};

// The table behind both tests: a name, the function that opens the window, and the text of its
// bottom button, with "" for windows listed without one. Rows that omit the text take WindowRow's
// default, as the classes above do, whose only button is Cancel. Nothing is opened here, since the
// functions are passed and not called. The second test picks rows by name, so renaming one of
// those means changing its set too.
std::vector<WindowRow> MainProgramWindows() {
    return {
        {"config_cnx_sender", Open<ConfigCnxSetup>},
        {"config_cnx_receiver_no_list", Open<ReceiverConfigCnxSetup>},
        {"select_ip_addr", Open<AddressPickerSetup>},
        {"unitary_sender", Open<UnitarySetup<0, true>>},
        {"unitary_receiver_generator", Open<UnitarySetup<2, false>>},
        {"automatic_parameters", Open<AutomaticSetup>},
        {"law_editor", Open<LawEditorSetup>},
        {"general_parameters", Open<GeneralParametersSetup>},
        {"auto_complete", Open<AutoCompleteSetup>},
        {"tcpip_stack", Open<TcpipStackSetup>},
        {"forewarnings", Open<PlainSetup<ForewarningsDialog>>, "OK"},
        {"about", Open<PlainSetup<AboutDialog>>, "OK"},
        {"getting_started_0_opening", Open<OpeningQuestionSetup>, "No"},
        {"getting_started_1_one_pc", Open<OnePcOrTwoSetup<true>>, "Quit"},
        {"getting_started_1_two_pcs", Open<OnePcOrTwoSetup<false>>, "Quit"},
        {"getting_started_2_role", Open<RoleSetup>, "Quit"},
        {"getting_started_3_send_one_pc", Open<StartStepSetup<true>>, "Quit"},
        {"getting_started_3_send_two_pcs", Open<StartStepSetup<false>>, "Quit"},
        {"getting_started_3_receive", Open<ReceiveStepSetup>, "Quit"},
        {"ipv6_packet_size_question", Open<IPv6QuestionSetup>, "No"},
        {"column_chooser", Open<ColumnChooserSetup>},
        {"export_dialog", Open<ExportSetup>},
        {"file_transfer", Open<FileTransferSetup>},
        {"serving_progress", Open<ServingProgressSetup>, ""},
        {"information_window", Open<InfoWindowSetup>, ""},
        {"guide", Open<GuideSetup>, ""},
        {"new_dialog_class", Open<PlainSetup<NewDialogClass>>},
        {"new_window_class", Open<PlainSetup<NewWindowClass>>},
        {"new_wrapping_dialog_class", Open<PlainSetup<NewWrappingDialogClass>>},
    };
}

TEST(MainProgramWindows, EachFitsA1024x600ScreenWithItsFrameAndClosesFromItsBottomButton) {
    test::CheckEveryWindow(
        MainProgramWindows(), QSize(1024, 600), [] { UseProgramStyle(); },
        ONDARA_X11_PICTURES "/main-program-windows");
}

// The dialogs whose content scrolls on the small screen, on a screen where all of it shows.
TEST(MainProgramWindows, ThoseThatScrollOnASmallScreenFitALargeOneWithTheirButtonsInView) {
    // These must match the names in the table exactly. A window that starts to scroll on the small
    // screen has to be added by hand.
    const std::set<std::string> scrolling = {"config_cnx_sender", "config_cnx_receiver_no_list",
                                             "unitary_sender",    "unitary_receiver_generator",
                                             "law_editor",        "forewarnings"};
    std::vector<WindowRow> rows;
    for (WindowRow& row : MainProgramWindows()) {
        if (scrolling.count(row.name) != 0) {
            // Moving is fine here, because each call to MainProgramWindows builds a new vector
            // that nothing else uses.
            rows.push_back(std::move(row));
        }
    }
    // Catches a name that no longer matches a row. If "law_editor" were renamed in the table, 5
    // rows would be found for 6 names, and without this check the test would pass with one window
    // fewer.
    ASSERT_EQ(rows.size(), scrolling.size());
    // The pictures go to a folder of their own, so they do not replace those of the 1024x600 run,
    // which have the same row names.
    test::CheckEveryWindow(
        rows, QSize(1920, 1080), [] { UseProgramStyle(); }, ONDARA_X11_PICTURES "/main-program-windows-1920");
}

} // namespace
} // namespace ondara
