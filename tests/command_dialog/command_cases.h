/*
 * Holds the data and helpers that drive the command dialog through each command of both parts. A
 * row names the part and the command's position in its list, fills the page through the same
 * widgets a user would touch, and carries the expected line text. FilledDialog opens a dialog,
 * chooses the row's command and only then runs its fill, because choosing a command changes the
 * page. The two lookup helpers hand out references and pointers into the caller's table, so that
 * table must outlive them.
 */
#pragma once

// One table of filled command lines: for each, how a user fills the page with key and mouse
// events, and the line text the scenario list then shows. The round trip and the gallery use it.

#include "tests/command_dialog/dialog_driver.h"

#include "automation/engine/automation_strings.h"
#include "automation/engine/command_record.h"
#include "automation/engine/edit_command_rules.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace ondara::test {

// Works for check boxes, radio buttons and push buttons alike. A click toggles a check box, so a
// fill clicks each box once on a fresh page.
inline void Check(QWidget* page, const char* name) {
    Click(Find<QAbstractButton>(page, name));
}

// `index` is the position in the list of the part that `sender` selects, so the same index means
// different commands in the two parts: 7 is the sampling period for the sender and the connection
// settings for the receiver. In `lineText` the segments are separated by "|". It ends with the
// comment "c", which no fill types: whoever uses the row must supply it.
struct CommandCase {
    const char* what;
    bool sender;
    int index;
    std::function<void(QWidget* page)> fill;
    std::string lineText;
};

inline std::vector<CommandCase> Cases() {
    // For commands without parameters, and for pages whose opening values are already what the row
    // expects, such as the receiver's repeat count of 1.
    auto none = [](QWidget*) {};
    return {
        {"comment", true, 0, none, "-- c"},
        {"end repeat", true, 1, none, "END REPEAT|-- c"},
        {"context file", true, 2,
         [](QWidget* page) {
             // The path edit is disabled until this radio is chosen, so the click has to come
             // before the typing.
             Check(page, "contextFile");
             Type(Find<QLineEdit>(page, "path"), "/ctx/night.ctx");
         },
         "LOAD CONTEXT:|/ctx/night.ctx|-- c"},
        {"register statistics", true, 3,
         [](QWidget* page) {
             Type(Find<QLineEdit>(page, "file"), "/exports/sender.txt");
             Type(Find<QLineEdit>(page, "maxSize"), "20");
             // Connection buttons are numbered from 1, as in the line text: connection1 becomes
             // #01. Statistic buttons are numbered from 0, and here 2 and 10 give "Tx Volume" and
             // "RTT".
             Check(page, "connection1");
             Check(page, "connection5");
             Check(page, "statistic2");
             Check(page, "statistic10");
         },
         "REGISTER STATISTICS|FOR CONNECTION(S) |#01 #05 |DATA|\"Tx Volume\" \"RTT\" "
         "|FILENAME|/exports/sender.txt|"
         "MAXSIZE(in MB) |20|-- c"},
        {"repeat", true, 4, [](QWidget* page) { Retype(Find<QLineEdit>(page, "counter"), "12"); },
         "REPEAT|12|TIME(S)|-- c"},
        {"select columns", true, 5,
         [](QWidget* page) {
             // Columns are picked by their text, so the row does not depend on their position in
             // the list. The line shows them in the order they were added.
             ClickItem(Find<QListWidget>(page, "available"), "RTT");
             Check(page, "add");
             ClickItem(Find<QListWidget>(page, "available"), "Tx Throughput");
             Check(page, "add");
         },
         "SELECT STATISTICS COLUMNS| \"RTT\"  \"Tx Throughput\" |-- c"},
        {"select interface", true, 6,
         [](QWidget* page) {
             // One click selects all sixteen connections, which the line then lists one by one.
             Check(page, "all");
             // Without this click the line would say IPv4, as the receiver's interface row shows.
             Check(page, "ipv6");
             Type(Find<QLineEdit>(page, "address"), "fe80::1");
         },
         "SELECT INTERFACE FOR CONNECTION(S)|#01 #02 #03 #04 #05 #06 #07 #08 #09 #10 #11 #12 #13 #14 #15 #16 "
         "|IPVERSION|IPv6|LOCAL IPADDRESS|fe80::1|-- c"},
        {"sampling period", true, 7,
         [](QWidget* page) {
             // The sender's page offers more than one parameter, so the radio selects the sampling
             // period before its value is typed.
             Check(page, "samplingRadio");
             Type(Find<QLineEdit>(page, "sampling"), "20");
         },
         "SET SPECIFIC PARAMETERS:|THROUGHPUT SAMPLING PERIOD|20 second(s)|-- c"},
        {"set and start a volume", true, 8,
         [](QWidget* page) {
             Check(page, "connection1");
             Check(page, "connection2");
             Type(Find<QLineEdit>(page, "destination"), "127.0.0.1");
             Type(Find<QLineEdit>(page, "port"), "5001");
             test::ChooseText(Find<QComboBox>(page, "protocol"), "UDP");
             // The field is hexadecimal: 2E is 46 in decimal. The line shows it as it was typed.
             Type(Find<QLineEdit>(page, "dscp"), "2E");
             // The volume edit is disabled until its box is checked. The box also excludes the
             // duration, which is why volume and duration are covered by separate rows.
             Check(page, "volumeBox");
             Type(Find<QLineEdit>(page, "volume"), "100");
             test::ChooseText(Find<QComboBox>(page, "unit"), "MB");
             Type(Find<QLineEdit>(page, "dataSize"), "1000");
             Type(Find<QLineEdit>(page, "delay"), "10");
         },
         "SET AND START CONNECTION(S)|#01 #02 |GOING TO|127.0.0.1|PORT|5001|PROTOCOL|UDP|PACKET SIZE|1000 "
         "bytes|"
         "INTERPACKETDELAY|10 ms|DSCP|2E|VOLUME|100 MB|-- c"},
        {"set and start a ping", true, 8,
         [](QWidget* page) {
             Check(page, "connection3");
             Type(Find<QLineEdit>(page, "destination"), "::1");
             // ICMP disables the port, so this row types none and the line has no PORT segment.
             test::ChooseText(Find<QComboBox>(page, "protocol"), "ICMP");
             // Enables the duration edit, which is disabled when the page opens.
             Check(page, "durationBox");
             TypeTime(Find<QDateTimeEdit>(page, "duration"), "00:01:30");
             Type(Find<QLineEdit>(page, "delay"), "500");
         },
         "SET AND START CONNECTION(S)|#03 |GOING TO|::1|PROTOCOL|ICMP|INTERPACKETDELAY|500 "
         "ms|DURATION|00:01:30|-- c"},
        {"set and start a throughput", true, 8,
         [](QWidget* page) {
             Check(page, "connection4");
             Type(Find<QLineEdit>(page, "port"), "2000");
             test::ChooseText(Find<QComboBox>(page, "protocol"), "TCP");
             // Checking the mean throughput leaves the packet size editable and disables the
             // delay. The click on delayAdjustable below swaps the two, and without it the 5 ms
             // could not be typed.
             Check(page, "meanBox");
             Type(Find<QLineEdit>(page, "mean"), "2000");
             Check(page, "delayAdjustable");
             Type(Find<QLineEdit>(page, "delay"), "5");
         },
         "SET AND START CONNECTION(S)|#04 |PORT|2000|PROTOCOL|TCP|MEAN THROUGHPUT|2000 "
         "kb/s|INTERPACKETDELAY|5 ms|"
         "-- c"},
        {"enable export", true, 9, none, "ENABLE STATISTICS EXPORT|-- c"},
        {"stop all", true, 10, none, "STOP ALL CONNECTIONS|-- c"},
        {"stop connections", true, 11,
         [](QWidget* page) {
             // Takes a connection near the start and the last one, so that the numbering is
             // checked up to #16.
             Check(page, "connection2");
             Check(page, "connection16");
         },
         "STOP CONNECTION(S)|#02 #16 |-- c"},
        {"disable export", true, 12, none, "DISABLE STATISTICS EXPORT|-- c"},
        {"stop scenario", true, 13, none, "STOP SCENARIO|-- c"},
        {"wait until a date", true, 14,
         [](QWidget* page) {
             // The line writes the date with the month first: 15 June 2024 becomes 06/15/2024.
             test::StepDateTo(Find<QDateTimeEdit>(page, "date"), QDate(2024, 6, 15));
             TypeTime(Find<QDateTimeEdit>(page, "time"), "10:00:00");
         },
         "WAIT|06/15/2024 |10:00:00 (UTC Time)|-- c"},
        {"wait until a time", true, 14,
         [](QWidget* page) {
             // Leaves the date out: the line then has only the time segment.
             Check(page, "onlyTime");
             TypeTime(Find<QDateTimeEdit>(page, "time"), "08:30:00");
         },
         "WAIT|08:30:00 (UTC Time)|-- c"},
        {"launch", true, 15,
         [](QWidget* page) { Type(Find<QLineEdit>(page, "commandLine"), "/bin/echo hello world"); },
         "LAUNCH EXTERNAL APPLICATION| USING COMMANDLINE|/bin/echo hello world|-- c"},

        {"receiver comment", false, 0, none, "-- c"},
        {"receiver end repeat", false, 1, none, "END REPEAT|-- c"},
        {"new context", false, 2, none, "LOAD CONTEXT:|NEW|-- c"},
        {"receiver statistics", false, 3,
         [](QWidget* page) {
             // This page has its own statistics: 8, 11 and 12 give "Data Not Echoed", "Jitter" and
             // "Seq. Num. Errors". The names contain spaces and dots, which the quotes in the line
             // keep together.
             Type(Find<QLineEdit>(page, "file"), "/exports/receiver.txt");
             Type(Find<QLineEdit>(page, "maxSize"), "5");
             Check(page, "connection1");
             Check(page, "statistic8");
             Check(page, "statistic11");
             Check(page, "statistic12");
         },
         "REGISTER STATISTICS|FOR CONNECTION(S) |#01 |DATA|\"Data Not Echoed\" \"Jitter\" \"Seq. Num. "
         "Errors\" |"
         "FILENAME|/exports/receiver.txt|MAXSIZE(in MB) |5|-- c"},
        {"receiver repeat", false, 4, none, "REPEAT|1|TIME(S)|-- c"},
        {"receiver columns", false, 5,
         [](QWidget* page) {
             // These columns come from the receiver's own list, which has "Rx Throughput" to
             // offer.
             ClickItem(Find<QListWidget>(page, "available"), "Rx Throughput");
             Check(page, "add");
             ClickItem(Find<QListWidget>(page, "available"), "Jitter");
             Check(page, "add");
         },
         "SELECT STATISTICS COLUMNS| \"Rx Throughput\"  \"Jitter\" |-- c"},
        {"receiver interface", false, 6, [](QWidget* page) { Check(page, "connection1"); },
         "SELECT INTERFACE FOR CONNECTION(S)|#01 |IPVERSION|IPv4|-- c"},
        {"set an echoer", false, 7,
         [](QWidget* page) {
             Check(page, "connection1");
             Type(Find<QLineEdit>(page, "address"), "127.0.0.1");
             Type(Find<QLineEdit>(page, "port"), "5001");
             // The protocol is chosen before the mode because a change of protocol can rebuild the
             // mode list and drop the selected mode.
             test::ChooseText(Find<QComboBox>(page, "protocol"), "UDP");
             test::ChooseText(Find<QComboBox>(page, "mode"), "Echoer");
         },
         "SET CONNECTION(S)|#01 |COMING FROM|127.0.0.1|PORT|5001|PROTOCOL|UDP|MODE|Echoer|-- c"},
        {"set a generator", false, 7,
         [](QWidget* page) {
             Check(page, "connection2");
             test::ChooseText(Find<QComboBox>(page, "protocol"), "TCP");
             // The generator controls are hidden in the other modes, so this choice precedes the
             // mean throughput and the packet size.
             test::ChooseText(Find<QComboBox>(page, "mode"), "Generator");
             Check(page, "meanBox");
             Type(Find<QLineEdit>(page, "mean"), "500");
             Type(Find<QLineEdit>(page, "dataSize"), "1000");
         },
         "SET CONNECTION(S)|#02 |PROTOCOL|TCP|MODE|Generator|MEAN THROUGHPUT|500 kb/s|PACKET SIZE|1000 "
         "bytes|-- c"},
        {"set an absorber file", false, 7,
         [](QWidget* page) {
             Check(page, "connection3");
             Type(Find<QLineEdit>(page, "port"), "6000");
             // SCTP shortens the mode list to four entries. The absorber with a file is still
             // among them, unlike the echoer.
             test::ChooseText(Find<QComboBox>(page, "protocol"), "SCTP");
             // Shows the file group, which stays hidden for modes that use no file.
             test::ChooseText(Find<QComboBox>(page, "mode"), "Absorber File");
             Type(Find<QLineEdit>(page, "file"), "/data/in.bin");
         },
         "SET CONNECTION(S)|#03 |PORT|6000|PROTOCOL|SCTP|MODE|Absorber File|FILENAME|/data/in.bin|-- c"},
        {"refresh time", false, 8, [](QWidget* page) { Type(Find<QLineEdit>(page, "refresh"), "5"); },
         "SET SPECIFIC PARAMETERS:|REFRESH TIME|5 second(s)|-- c"},
        {"start receiver", false, 9, none, "START RECEIVER|-- c"},
        {"receiver enable export", false, 10, none, "ENABLE STATISTICS EXPORT|-- c"},
        {"stop receiver", false, 11, none, "STOP RECEIVER|-- c"},
        {"receiver disable export", false, 12, none, "DISABLE STATISTICS EXPORT|-- c"},
        {"receiver stop scenario", false, 13, none, "STOP SCENARIO|-- c"},
        {"wait a period", false, 14,
         [](QWidget* page) {
             // The day count and its time are disabled while the date and time choice is active,
             // as it is when the page opens.
             Check(page, "periodRadio");
             // The edit already holds 1, so the text is replaced. Typing after it would give
             // another number.
             Retype(Find<QLineEdit>(page, "days"), "2");
             TypeTime(Find<QDateTimeEdit>(page, "periodTime"), "01:00:00");
         },
         "WAIT|2 Day(s)|01:00:00 |-- c"},
        {"wait a duration", false, 14,
         [](QWidget* page) {
             // Selects the third kind of wait, whose time edit is disabled until then. The line
             // has no day segment.
             Check(page, "durationRadio");
             TypeTime(Find<QDateTimeEdit>(page, "durationTime"), "00:00:03");
         },
         "WAIT|00:00:03 |-- c"},
        {"receiver launch", false, 15,
         [](QWidget* page) { Type(Find<QLineEdit>(page, "commandLine"), "/usr/bin/env A=1 true"); },
         "LAUNCH EXTERNAL APPLICATION| USING COMMANDLINE|/usr/bin/env A=1 true|-- c"},
    };
}

// The row of a table by its description.
inline const CommandCase& CaseNamed(const std::vector<CommandCase>& cases, const std::string& what) {
    // The first row with this description wins, so descriptions have to be unique to be reachable.
    for (const CommandCase& row : cases) {
        if (row.what == what) {
            return row;
        }
    }
    // ADD_FAILURE marks the test as failed but lets it go on, so a valid reference must still be
    // returned. That needs a table with at least one row.
    ADD_FAILURE() << "no case " << what;
    return cases.front();
}

// The shown dialog of a new line with the command of `row` chosen and its page filled.
inline std::unique_ptr<EditCommandDialog> FilledDialog(const CommandCase& row,
                                                       const CommandPageEnvironment& environment) {
    CommandRecordPtr placeholder = MakePlaceholderRecord(kPlaceholderShortText);
    // The request asks for a new line, so the command list stays open for the choice below.
    const CommandEditRequest request{row.sender, CommandEditMode::InsertAfter, 0, placeholder.get()};
    auto dialog = OpenDialog(request, environment);
    // A new sender line opens on command 8 and a receiver line on 7, so the rows for these need no
    // choice.
    if (row.index != dialog->CommandList()->currentIndex()) {
        Choose(dialog->CommandList(), row.index);
    }
    // The page is fetched here and not earlier, because choosing a command replaces it.
    row.fill(dialog->Page());
    Type(dialog->CommentEdit(), QStringLiteral("Gallery line"));
    // Takes the focus off the edit, so that the dialog is shown without an edit in progress.
    Leave(dialog->CommentEdit());
    return dialog;
}

// The first case of each entry of the part's command list.
inline std::vector<const CommandCase*> FirstCaseOfEachCommand(const std::vector<CommandCase>& cases,
                                                              bool sender) {
    // The pointers refer to elements of `cases`. They dangle if that vector is destroyed or
    // reallocated, so a temporary must not be passed.
    std::vector<const CommandCase*> firsts;
    for (int index = 0; index < kCommandListSize; ++index) {
        // Some commands have several rows: for the sender's index 8 the volume row is taken, and
        // the ping and throughput rows are passed over.
        const auto row = std::find_if(cases.begin(), cases.end(), [&](const CommandCase& c) {
            return c.sender == sender && c.index == index;
        });
        // A command without a row is left out, so a position in the result equals the command
        // index only while every command has a row.
        if (row != cases.end()) {
            firsts.push_back(&*row);
        }
    }
    return firsts;
}

} // namespace ondara::test
