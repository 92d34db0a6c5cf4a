/*
 * Drives the command dialog from a table of named scripts and hands back the message it builds. A
 * caller lists the names for the sender or the receiver, then passes one to DialogLine, which
 * opens a fresh dialog, picks a command by index, lets the script fill the page, presses OK and
 * reads the result. Nothing carries over between calls, because the one shared object is the
 * constant table. The order is fixed: the page comes from the chosen command, and the result is
 * read after OK.
 */
#include "tests/dialog_handlers/dialog_lines.h"

#include "automation/engine/automation_strings.h"
#include "automation/engine/command_record.h"
#include "tests/command_dialog/dialog_driver.h"

#include <QPushButton>

#include <functional>

namespace ondara::test {

namespace {

// A click acts on whatever state the button is in, so clicking the same check box twice puts it
// back. Scripts therefore count on the initial state of a newly opened page. The lookup is by
// QAbstractButton, which lets one helper serve check boxes, radio buttons and push buttons such as
// "add".
void Check(QWidget* page, const char* name) {
    Click(Find<QAbstractButton>(page, name));
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// One row of the table. The initializers below are positional, so a change in the order of these
// fields must be carried through to each row.
struct DialogInput {
    // The key DialogLine searches for. It searches without regard to sender, so a name has to be
    // unique across both parts; that is why receiver rows with a sender twin start with
    // "receiver".
    const char* name;
    bool sender;
    // The same index means different commands for the two parts: 7 opens the sampling and refresh
    // page for the sender, but the page with the modes for the receiver.
    int index; // in the dialog's command list
    // Runs after the command is chosen and before OK. An empty body accepts the page exactly as it
    // opens.
    std::function<void(QWidget* page, const LinePaths& paths)> fill;
};

// Built once, on the first call, and then returned by reference, so both callers walk the same
// rows in the same order.
const std::vector<DialogInput>& Inputs() {
    static const std::vector<DialogInput> inputs = {
        {"load a context file", true, 2,
         [](QWidget* page, const LinePaths& paths) {
             Check(page, "contextFile");
             Type(Find<QLineEdit>(page, "path"), Q(paths.contextFile));
         }},
        {"load a new context", true, 2, [](QWidget*, const LinePaths&) {}},
        {"register statistics", true, 3,
         [](QWidget* page, const LinePaths& paths) {
             // The sender and the receiver register to separate export paths, so that lines of
             // both parts can be used with one LinePaths.
             Type(Find<QLineEdit>(page, "file"), Q(paths.senderExport));
             Type(Find<QLineEdit>(page, "maxSize"), QStringLiteral("20"));
             for (const char* box : {"connection1", "connection5", "connection16", "statistic2",
                                     "statistic10", "statistic12"}) {
                 Check(page, box);
             }
         }},
        {"select columns", true, 5,
         [](QWidget* page, const LinePaths&) {
             // Each title is clicked in the list before "add" is pressed, one at a time, so the
             // columns are added in the order written here.
             for (const char* title : {"RTT", "Tx Throughput", "Seq. Num. Errors"}) {
                 ClickItem(Find<QListWidget>(page, "available"), QLatin1String(title));
                 Check(page, "add");
             }
         }},
        {"select an IPv4 interface", true, 6,
         [](QWidget* page, const LinePaths&) {
             Check(page, "connection1");
             Check(page, "connection2");
             Type(Find<QLineEdit>(page, "address"), QStringLiteral("10.9.8.7"));
         }},
        {"select an IPv6 interface", true, 6,
         [](QWidget* page, const LinePaths&) {
             Check(page, "connection3");
             // The address family is switched before the address is typed; the IPv4 row above
             // leaves this button alone.
             Check(page, "ipv6");
             Type(Find<QLineEdit>(page, "address"), QStringLiteral("fe80::9"));
         }},
        {"select an IPv6 address no card carries", true, 6,
         [](QWidget* page, const LinePaths&) {
             Check(page, "connection4");
             Check(page, "ipv6");
             // The 2001:db8::/32 prefix is reserved for documentation, so a real interface is not
             // expected to have this address. The dialog still has to accept it, or DialogLine
             // reports a failure.
             Type(Find<QLineEdit>(page, "address"), QStringLiteral("2001:db8::77"));
         }},
        {"sampling period", true, 7,
         [](QWidget* page, const LinePaths&) {
             // The radio button is chosen before its value is typed. The refresh row below uses
             // the same page and types its value without choosing a button first.
             Check(page, "samplingRadio");
             Type(Find<QLineEdit>(page, "sampling"), QStringLiteral("20"));
         }},
        {"refresh time", true, 7,
         [](QWidget* page, const LinePaths&) {
             Type(Find<QLineEdit>(page, "refresh"), QStringLiteral("7"));
         }},
        {"set and start a volume in MB", true, 8,
         [](QWidget* page, const LinePaths&) {
             Check(page, "connection1");
             Check(page, "connection2");
             Type(Find<QLineEdit>(page, "destination"), QStringLiteral("127.0.0.1"));
             Type(Find<QLineEdit>(page, "port"), QStringLiteral("5001"));
             ChooseText(Find<QComboBox>(page, "protocol"), QStringLiteral("UDP"));
             // The letter shows that this text is hexadecimal: 2E is 46 in decimal, within the 0
             // to 63 that a six-bit DSCP can hold.
             Type(Find<QLineEdit>(page, "dscp"), QStringLiteral("2E"));
             // The volume box is ticked before its number and unit are entered. Rows that give a
             // duration or a mean tick durationBox or meanBox in its place.
             Check(page, "volumeBox");
             Type(Find<QLineEdit>(page, "volume"), QStringLiteral("100"));
             ChooseText(Find<QComboBox>(page, "unit"), QStringLiteral("MB"));
             Type(Find<QLineEdit>(page, "dataSize"), QStringLiteral("1000"));
             Type(Find<QLineEdit>(page, "delay"), QStringLiteral("10"));
         }},
        {"set and start a count of packets", true, 8,
         [](QWidget* page, const LinePaths&) {
             Check(page, "connection1");
             Type(Find<QLineEdit>(page, "destination"), QStringLiteral("127.0.0.1"));
             Check(page, "volumeBox");
             Type(Find<QLineEdit>(page, "volume"), QStringLiteral("40"));
             // With this unit the 40 counts packets instead of an amount of data. Port, protocol,
             // size and delay stay as the page shows them.
             ChooseText(Find<QComboBox>(page, "unit"), QStringLiteral("Pkt"));
         }},
        {"set and start a volume below one packet", true, 8,
         [](QWidget* page, const LinePaths&) {
             Check(page, "connection1");
             Type(Find<QLineEdit>(page, "destination"), QStringLiteral("127.0.0.1"));
             Check(page, "volumeBox");
             // Unit and data size are left untouched, so how 500 compares with one packet depends
             // on the page's own defaults. A change to those defaults can change what this row
             // covers.
             Type(Find<QLineEdit>(page, "volume"), QStringLiteral("500"));
         }},
        {"set and start SCTP with a volume", true, 8,
         [](QWidget* page, const LinePaths&) {
             Check(page, "connection5");
             Type(Find<QLineEdit>(page, "destination"), QStringLiteral("127.0.0.1"));
             Type(Find<QLineEdit>(page, "port"), QStringLiteral("6000"));
             ChooseText(Find<QComboBox>(page, "protocol"), QStringLiteral("SCTP"));
             Check(page, "volumeBox");
             Type(Find<QLineEdit>(page, "volume"), QStringLiteral("10"));
             ChooseText(Find<QComboBox>(page, "unit"), QStringLiteral("KB"));
             Type(Find<QLineEdit>(page, "dataSize"), QStringLiteral("100"));
         }},
        {"set and start a ping for a duration", true, 8,
         [](QWidget* page, const LinePaths&) {
             Check(page, "connection3");
             Type(Find<QLineEdit>(page, "destination"), QStringLiteral("127.0.0.3"));
             // ICMP has no ports, so this row types none.
             ChooseText(Find<QComboBox>(page, "protocol"), QStringLiteral("ICMP"));
             Check(page, "durationBox");
             // The text is hours, minutes and seconds: 00:01:30 is 90 seconds.
             TypeTime(Find<QDateTimeEdit>(page, "duration"), QStringLiteral("00:01:30"));
             Type(Find<QLineEdit>(page, "delay"), QStringLiteral("500"));
         }},
        {"set and start a throughput with its delay kept", true, 8,
         [](QWidget* page, const LinePaths&) {
             Check(page, "connection4");
             Type(Find<QLineEdit>(page, "destination"), QStringLiteral("127.0.0.1"));
             Type(Find<QLineEdit>(page, "port"), QStringLiteral("2000"));
             ChooseText(Find<QComboBox>(page, "protocol"), QStringLiteral("UDP"));
             Check(page, "meanBox");
             Type(Find<QLineEdit>(page, "mean"), QStringLiteral("2000"));
             // Here the delay is typed next to the mean after this button is clicked. The next row
             // leaves the button alone and types the data size, so the two rows cover both ways to
             // reach a throughput.
             Check(page, "delayAdjustable");
             Type(Find<QLineEdit>(page, "delay"), QStringLiteral("5"));
         }},
        {"set and start a throughput with its size kept", true, 8,
         [](QWidget* page, const LinePaths&) {
             Check(page, "connection4");
             Type(Find<QLineEdit>(page, "destination"), QStringLiteral("127.0.0.1"));
             Check(page, "meanBox");
             Type(Find<QLineEdit>(page, "mean"), QStringLiteral("3000"));
             Type(Find<QLineEdit>(page, "dataSize"), QStringLiteral("800"));
         }},
        {"set and start a row without a destination", true, 8,
         [](QWidget* page, const LinePaths&) {
             Check(page, "connection7");
             // Nothing but the port is typed. The destination keeps what the page opened with,
             // which is the case this row is about.
             Type(Find<QLineEdit>(page, "port"), QStringLiteral("7007"));
         }},
        {"set and start a 90-character destination", true, 8,
         [](QWidget* page, const LinePaths&) {
             Check(page, "connection1");
             // 86 letters plus the four characters of ".com" make 90. The dialog must take this
             // length without raising a box, since DialogLine treats a box as a failure.
             Type(Find<QLineEdit>(page, "destination"),
                  QString(86, QLatin1Char('a')) + QStringLiteral(".com"));
         }},
        {"stop connections", true, 11,
         [](QWidget* page, const LinePaths&) {
             Check(page, "connection2");
             Check(page, "connection3");
             Check(page, "connection16");
         }},
        {"stop all", true, 10, [](QWidget*, const LinePaths&) {}},

        {"receiver load a context file", false, 2,
         [](QWidget* page, const LinePaths& paths) {
             Check(page, "contextFile");
             Type(Find<QLineEdit>(page, "path"), Q(paths.contextFile));
         }},
        {"receiver register statistics", false, 3,
         [](QWidget* page, const LinePaths& paths) {
             Type(Find<QLineEdit>(page, "file"), Q(paths.receiverExport));
             Type(Find<QLineEdit>(page, "maxSize"), QStringLiteral("5"));
             for (const char* box :
                  {"connection1", "connection9", "statistic8", "statistic11", "statistic12"}) {
                 Check(page, box);
             }
         }},
        {"receiver select columns", false, 5,
         [](QWidget* page, const LinePaths&) {
             for (const char* title : {"Rx Throughput", "Data Not Echoed"}) {
                 ClickItem(Find<QListWidget>(page, "available"), QLatin1String(title));
                 Check(page, "add");
             }
         }},
        {"receiver select an interface", false, 6,
         [](QWidget* page, const LinePaths&) {
             Check(page, "connection2");
             Type(Find<QLineEdit>(page, "address"), QStringLiteral("10.9.8.7"));
         }},
        {"set an echoer", false, 7,
         [](QWidget* page, const LinePaths&) {
             Check(page, "connection1");
             Type(Find<QLineEdit>(page, "address"), QStringLiteral("127.0.0.1"));
             Type(Find<QLineEdit>(page, "port"), QStringLiteral("5001"));
             ChooseText(Find<QComboBox>(page, "protocol"), QStringLiteral("UDP"));
             ChooseText(Find<QComboBox>(page, "mode"), QStringLiteral("Echoer"));
         }},
        {"set a generator with a throughput", false, 7,
         [](QWidget* page, const LinePaths&) {
             Check(page, "connection2");
             // Address and port are left alone here, while the echoer row above types both.
             ChooseText(Find<QComboBox>(page, "protocol"), QStringLiteral("TCP"));
             ChooseText(Find<QComboBox>(page, "mode"), QStringLiteral("Generator"));
             Check(page, "meanBox");
             Type(Find<QLineEdit>(page, "mean"), QStringLiteral("500"));
             Type(Find<QLineEdit>(page, "dataSize"), QStringLiteral("1000"));
         }},
        {"set a generator with its size and delay", false, 7,
         [](QWidget* page, const LinePaths&) {
             Check(page, "connection3");
             ChooseText(Find<QComboBox>(page, "protocol"), QStringLiteral("UDP"));
             ChooseText(Find<QComboBox>(page, "mode"), QStringLiteral("Generator"));
             // Size and delay are given directly and meanBox stays unticked, in contrast to the
             // generator row above, which gives a mean and a size.
             Type(Find<QLineEdit>(page, "dataSize"), QStringLiteral("700"));
             Type(Find<QLineEdit>(page, "delay"), QStringLiteral("25"));
         }},
        {"set an absorber file over SCTP", false, 7,
         [](QWidget* page, const LinePaths& paths) {
             Check(page, "connection3");
             Type(Find<QLineEdit>(page, "port"), QStringLiteral("6000"));
             ChooseText(Find<QComboBox>(page, "protocol"), QStringLiteral("SCTP"));
             ChooseText(Find<QComboBox>(page, "mode"), QStringLiteral("Absorber File"));
             // Of the rows that set a mode, this is the one that also names a file, taken from
             // dataFile.
             Type(Find<QLineEdit>(page, "file"), Q(paths.dataFile));
         }},
        {"disable the other rows", false, 7,
         [](QWidget* page, const LinePaths&) {
             // The order matters: the click on connection1 comes after "all", so it flips the
             // state that "all" left on that row and sets it apart from the others.
             Check(page, "all");
             Check(page, "connection1");
             ChooseText(Find<QComboBox>(page, "mode"), QStringLiteral("Disable"));
         }},
        {"set an address that does not resolve", false, 7,
         [](QWidget* page, const LinePaths&) {
             Check(page, "connection4");
             Check(page, "connection6");
             // An IPv6 address may hold "::" once, because two would leave the number of zero
             // groups in each unknown. With two of them, this text is no valid address.
             Type(Find<QLineEdit>(page, "address"), QStringLiteral("1::2::3"));
         }},
        {"set a 90-character address", false, 7,
         [](QWidget* page, const LinePaths&) {
             Check(page, "connection2");
             Type(Find<QLineEdit>(page, "address"), QString(86, QLatin1Char('a')) + QStringLiteral(".com"));
         }},
        {"receiver refresh time", false, 8,
         [](QWidget* page, const LinePaths&) {
             Type(Find<QLineEdit>(page, "refresh"), QStringLiteral("5"));
         }},
        {"stop the receiver", false, 11, [](QWidget*, const LinePaths&) {}},
    };
    return inputs;
}

} // namespace

// Filters the table without reordering it. Each name returned can be passed straight to
// DialogLine.
std::vector<std::string> DialogLineNames(bool sender) {
    std::vector<std::string> names;
    for (const DialogInput& input : Inputs()) {
        if (input.sender == sender) {
            names.push_back(input.name);
        }
    }
    return names;
}

// Takes the first row whose name matches and plays it in a new dialog. An unknown name, a command
// without a page and a line the dialog does not accept each add a test failure and give nullopt,
// so callers must check before using the value.
std::optional<CommandMessage> DialogLine(const std::string& name, const LinePaths& paths) {
    for (const DialogInput& input : Inputs()) {
        // The std::string operand makes this a comparison of text, not of pointers.
        if (input.name != name) {
            continue;
        }
        // Declared before the dialog so that it is in place while the dialog opens and runs, and
        // is destroyed after it.
        RecordingPrompt boxes;
        // The request below holds a raw pointer to this record, so this owner has to stay in scope
        // as long as the dialog does.
        CommandRecordPtr placeholder = MakePlaceholderRecord(kPlaceholderShortText);
        const CommandEditRequest request{input.sender, CommandEditMode::InsertBefore, 0, placeholder.get()};
        auto dialog = OpenDialog(request, TestEnvironment());
        Choose(dialog->CommandList(), input.index);
        // The script would search this page for its widgets, so a missing page ends the line here,
        // before fill runs.
        if (dialog->Page() == nullptr) {
            ADD_FAILURE() << name << ": no page";
            return std::nullopt;
        }
        input.fill(dialog->Page(), paths);
        Click(dialog->OkButton());
        // A box is a non-fatal failure: the function goes on and may still return a message. The
        // text after << is evaluated when the check fails, which means the list is not empty and
        // front() is valid.
        EXPECT_TRUE(boxes.Requests().empty()) << name << ": " << boxes.Texts().front();
        // No value after OK means the dialog did not accept what the script entered.
        if (!dialog->Result().has_value()) {
            ADD_FAILURE() << name << ": the dialog kept the line";
            return std::nullopt;
        }
        // The return value is built before the dialog and the placeholder are destroyed, so the
        // caller does not depend on either.
        return dialog->Result()->message;
    }
    ADD_FAILURE() << "no line " << name;
    return std::nullopt;
}

} // namespace ondara::test
