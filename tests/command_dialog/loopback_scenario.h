/*
 * Builds a two-part scenario in which a sender row talks to an echoer row on the same machine.
 * LoopbackCases pairs the input for each command page with the line text expected from it, both
 * made from the same port and export paths. BuildLoopbackScenario passes those cases to MakeLines,
 * then saves the result and can hand the made lines to the caller. The order of the cases matters
 * twice: it is the order of the commands in each part, and callers pick lines by position.
 */
#pragma once

// A scenario for a real OndaraV2 on loopback, written only through the Insert/Modify Command
// dialog: the receiver sets a UDP Echoer row (the other rows disabled) and receives; the sender
// sets and starts a row to it, waits 3 s and stops it; both parts export their statistics.

#include "tests/command_dialog/dialog_scenario.h"

namespace ondara::test {

inline std::vector<CommandCase> LoopbackCases(int port, const std::string& senderExport,
                                              const std::string& receiverExport) {
    const QString portText = QString::number(port);
    auto statistics = [](const std::string& file) {
        // The path is captured by value because the returned function runs long after the argument
        // of the outer one has gone.
        return [file](QWidget* page) {
            Type(Find<QLineEdit>(page, "file"), QString::fromStdString(file));
            Type(Find<QLineEdit>(page, "maxSize"), QStringLiteral("10"));
            Check(page, "connection1");
            for (const char* statistic : {"statistic2", "statistic3", "statistic6", "statistic7"}) {
                Check(page, statistic);
            }
        };
    };
    auto duration = [](const char* radio, const char* picker, const char* hhmmss) {
        // Copying the pointers is enough here, as the callers pass string literals, which live as
        // long as the program. A null radio means that no radio button is touched and just the
        // time is typed.
        return [=](QWidget* page) {
            if (radio != nullptr) {
                Check(page, radio);
            }
            TypeTime(Find<QDateTimeEdit>(page, picker), QLatin1String(hhmmss));
        };
    };
    auto none = [](QWidget*) {};
    // The four statistics ticked above appear here as four quoted names, and the typed size as 10.
    // A change to the ticks needs the same change in both expected texts.
    const std::string senderFile =
        "REGISTER STATISTICS|FOR CONNECTION(S) |#01 |DATA|\"Tx Volume\" \"Tx Packets\" "
        "\"Rx Volume\" \"Rx Packets\" |FILENAME|" +
        senderExport + "|MAXSIZE(in MB) |10|-- c";
    const std::string receiverFile =
        "REGISTER STATISTICS|FOR CONNECTION(S) |#01 |DATA|\"Tx Volume\" \"Tx Packets\" "
        "\"Rx Volume\" \"Rx Packets\" |FILENAME|" +
        receiverExport + "|MAXSIZE(in MB) |10|-- c";
    const std::string startText = "SET AND START CONNECTION(S)|#01 |GOING TO|127.0.0.1|PORT|" +
                                  portText.toStdString() +
                                  "|PROTOCOL|UDP|PACKET SIZE|1000 bytes|INTERPACKETDELAY|10 ms|-- c";
    const std::string echoerText = "SET CONNECTION(S)|#01 |COMING FROM|127.0.0.1|PORT|" +
                                   portText.toStdString() + "|PROTOCOL|UDP|MODE|Echoer|-- c";
    // The waits overlap on purpose: started together, the sender begins after 1 s and stops at
    // about 4 s, while the receiver runs for 6 s. That leaves some 2 s for late echoes. With a
    // packet every 10 ms, 3 s of sending comes to roughly 300 packets of 1000 bytes.
    return {
        {"sender statistics", true, 3, statistics(senderExport), senderFile},
        {"sender export", true, 9, none, "ENABLE STATISTICS EXPORT|-- c"},
        {"let the receiver start", true, 14, duration("durationRadio", "durationTime", "00:00:01"),
         "WAIT|00:00:01 |-- c"},
        {"start the sender row", true, 8,
         [portText](QWidget* page) {
             Check(page, "connection1");
             Type(Find<QLineEdit>(page, "destination"), QStringLiteral("127.0.0.1"));
             Type(Find<QLineEdit>(page, "port"), portText);
             ChooseText(Find<QComboBox>(page, "protocol"), QStringLiteral("UDP"));
             Type(Find<QLineEdit>(page, "dataSize"), QStringLiteral("1000"));
             Type(Find<QLineEdit>(page, "delay"), QStringLiteral("10"));
         },
         startText},
        {"send for 3 s", true, 14, duration("durationRadio", "durationTime", "00:00:03"),
         "WAIT|00:00:03 |-- c"},
        {"stop the sender row", true, 11, [](QWidget* page) { Check(page, "connection1"); },
         "STOP CONNECTION(S)|#01 |-- c"},
        {"sender export off", true, 12, none, "DISABLE STATISTICS EXPORT|-- c"},

        {"receiver statistics", false, 3, statistics(receiverExport), receiverFile},
        {"other rows off", false, 7,
         [](QWidget* page) {
             // The order matters: "all" ticks every row, and the second call then clears row 1,
             // which is why the expected line runs from #02 to #16.
             Check(page, "all");
             Check(page, "connection1");
             ChooseText(Find<QComboBox>(page, "mode"), QStringLiteral("Disable"));
         },
         "SET CONNECTION(S)|#02 #03 #04 #05 #06 #07 #08 #09 #10 #11 #12 #13 #14 #15 #16 |MODE|Disable|-- c"},
        {"echoer row", false, 7,
         [portText](QWidget* page) {
             Check(page, "connection1");
             Type(Find<QLineEdit>(page, "address"), QStringLiteral("127.0.0.1"));
             // The same port text is typed as the destination port of the sender row, so the two
             // rows meet.
             Type(Find<QLineEdit>(page, "port"), portText);
             ChooseText(Find<QComboBox>(page, "protocol"), QStringLiteral("UDP"));
             ChooseText(Find<QComboBox>(page, "mode"), QStringLiteral("Echoer"));
         },
         echoerText},
        {"receiver export", false, 10, none, "ENABLE STATISTICS EXPORT|-- c"},
        {"start receiving", false, 9, none, "START RECEIVER|-- c"},
        {"receive for 6 s", false, 14, duration("durationRadio", "durationTime", "00:00:06"),
         "WAIT|00:00:06 |-- c"},
        {"stop receiving", false, 11, none, "STOP RECEIVER|-- c"},
        {"receiver export off", false, 12, none, "DISABLE STATISTICS EXPORT|-- c"},
    };
}

// Makes the scenario's lines through the dialog and saves them at `path`; failures are test
// failures. `lines` receives what was made when given.
inline void BuildLoopbackScenario(const std::string& path, int port, const std::string& senderExport,
                                  const std::string& receiverExport, DialogLines* lines = nullptr) {
    DialogLines made;
    const CommandPageEnvironment environment = TestEnvironment();
    // Lines are made first and saved next; only then may they be moved to the caller, because
    // `made` no longer holds them after the move.
    MakeLines(LoopbackCases(port, senderExport, receiverExport), environment, made);
    SaveLines(made, path);
    if (lines != nullptr) {
        *lines = std::move(made);
    }
}

} // namespace ondara::test
