#pragma once

// Scenario lines made only through the Insert/Modify Command dialog, and the check that Modify on
// each line, once the scenario was saved and opened again, shows what the user had entered.

#include "automation/engine/automation_strings.h"
#include "automation/engine/command_line_text.h"
#include "automation/engine/scenario_file.h"
#include "tests/command_dialog/command_cases.h"

#include <QPushButton>

#include <cstring>

namespace ondara::test {

// The segments of a line as the scenario list draws them, joined with '|'.
inline std::string LineText(const CommandRecord& record) {
    std::string text;
    for (const LineSegment& segment :
         CommandLineSegments(record, LineTextSettings{}, false, WaitCountdown{})) {
        text += (text.empty() ? "" : "|") + segment.text;
    }
    return text;
}

// The lines of the cases, in the same order, with what each page showed before OK.
struct DialogLines {
    std::vector<CommandRecordPtr> records;
    std::vector<std::string> snapshots;

    std::vector<const CommandRecord*> Part(bool sender) const {
        std::vector<const CommandRecord*> part;
        for (const CommandRecordPtr& record : records) {
            if ((record->part == kSenderPart) == sender) {
                part.push_back(record.get());
            }
        }
        return part;
    }
};

// Inserts each case's line through a new dialog: the command chosen with the keyboard, the page
// filled, the comment "c" typed, OK clicked. Every line must pass without a message.
inline void MakeLines(const std::vector<CommandCase>& cases, const CommandPageEnvironment& environment,
                      DialogLines& lines) {
    RecordingPrompt prompt;
    for (const CommandCase& row : cases) {
        SCOPED_TRACE(row.what);
        CommandRecordPtr placeholder = MakePlaceholderRecord(kPlaceholderShortText);
        const CommandEditRequest request{row.sender, CommandEditMode::InsertBefore, 0, placeholder.get()};
        auto dialog = OpenDialog(request, environment);
        if (row.index != dialog->CommandList()->currentIndex()) {
            Choose(dialog->CommandList(), row.index);
        }
        ASSERT_NE(dialog->Page(), nullptr);
        row.fill(dialog->Page());
        Type(dialog->CommentEdit(), QStringLiteral("c"));
        lines.snapshots.push_back(Snapshot(dialog->Page()));
        Click(dialog->OkButton());
        ASSERT_TRUE(dialog->Result().has_value())
            << (prompt.Requests().empty() ? "" : prompt.Texts().front());
        EXPECT_TRUE(prompt.Requests().empty()) << prompt.Texts().front();
        EXPECT_FALSE(dialog->isVisible());
        const CommandRecord& record = *dialog->Result();
        EXPECT_EQ(record.part, row.sender ? kSenderPart : kReceiverPart);
        EXPECT_EQ(TypeOf(record), row.sender ? row.index : row.index + 16);
        EXPECT_EQ(record.indent, 0);
        EXPECT_EQ(LineText(record), row.lineText);
        lines.records.push_back(CopyCommandRecord(record));
    }
}

// Saves the lines as a scenario file.
inline void SaveLines(const DialogLines& lines, const std::string& path) {
    ScenarioFileError error;
    ASSERT_TRUE(WriteScenarioFile(path, AutoSaveSettings{}, lines.Part(true), lines.Part(false), error))
        << error.text;
}

// Opens the file again; every line is the one made, and Modify on it shows the same page and, on
// OK, stores the same bytes.
inline void ExpectModifyShowsTheSame(const std::vector<CommandCase>& cases, const DialogLines& lines,
                                     const std::string& path, const CommandPageEnvironment& environment) {
    RecordingPrompt prompt;
    ScenarioContent content;
    ScenarioFileError error;
    ASSERT_TRUE(ReadScenarioFile(path, content, error)) << error.text;
    ASSERT_EQ(content.sender.size(), lines.Part(true).size());
    ASSERT_EQ(content.receiver.size(), lines.Part(false).size());
    std::size_t senderLine = 0;
    std::size_t receiverLine = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const CommandCase& row = cases[i];
        SCOPED_TRACE(row.what);
        const CommandRecord& read =
            row.sender ? *content.sender[senderLine++] : *content.receiver[receiverLine++];
        ASSERT_EQ(std::memcmp(&read, lines.records[i].get(), sizeof read), 0);
        const CommandEditRequest request{row.sender, CommandEditMode::Modify, 0, &read};
        auto dialog = OpenDialog(request, environment);
        EXPECT_FALSE(dialog->CommandList()->isEnabled());
        EXPECT_EQ(dialog->CommandList()->currentIndex(), row.index);
        EXPECT_EQ(dialog->CommentEdit()->text(), QStringLiteral("c"));
        EXPECT_EQ(Snapshot(dialog->Page()), lines.snapshots[i]);
        Click(dialog->OkButton());
        ASSERT_TRUE(dialog->Result().has_value());
        EXPECT_EQ(std::memcmp(&*dialog->Result(), &read, sizeof read), 0)
            << "OK on an untouched line stores it again";
    }
    EXPECT_TRUE(prompt.Requests().empty());
}

} // namespace ondara::test
