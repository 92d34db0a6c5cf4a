// Renders the Insert/Modify Command dialog with each page filled in, the WAIT page in each kind and
// Shift Date/Time into the build folder, for review.

#include "automation/editor/shift_date_time_dialog.h"
#include "automation/engine/automation_strings.h"
#include "tests/automation_engine/record_builders.h"
#include "tests/command_dialog/command_cases.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>

namespace ondara {
namespace {

using test::CaseNamed;
using test::Click;
using test::CommandCase;
using test::Find;

// The folder is made on each call, which does no harm when it exists already. The result of mkpath
// is not looked at: a folder that can't be made shows up as a failed save in Save.
QString GalleryPath(const std::string& name) {
    QDir().mkpath(QStringLiteral(ONDARA_GALLERY_DIR));
    return QStringLiteral(ONDARA_GALLERY_DIR "/") + QString::fromStdString(name) + QStringLiteral(".png");
}

// Pending layout and paint events run first, so the grab shows the window after the latest clicks
// and typing. A failed ASSERT leaves only this function, so the calling test goes on with its next
// picture.
void Save(QWidget* window, const std::string& name) {
    QApplication::processEvents();
    const QString path = GalleryPath(name);
    ASSERT_TRUE(window->grab().save(path, "PNG")) << path.toStdString();
    EXPECT_GT(QFileInfo(path).size(), 0);
}

// Maps one character to one, so "Set (all)" becomes "set__all_". Different texts can give the same
// slug; EverySenderCommand puts the list index in front to keep its names apart. The cast is
// needed because isalnum is undefined for negative char values.
std::string Slug(const std::string& text) {
    std::string slug;
    for (char c : text) {
        slug += std::isalnum(static_cast<unsigned char>(c)) != 0 ? static_cast<char>(std::tolower(c)) : '_';
    }
    return slug;
}

class CommandGallery : public ::testing::Test {
protected:
    CommandGallery() : m_utc("TZ", std::string("UTC")) {}

    std::unique_ptr<EditCommandDialog> Filled(const CommandCase& row) {
        return test::FilledDialog(row, m_environment);
    }

    // Members are built in declared order, so TZ is already UTC when the environment and the cases
    // below are made. Keep this one first.
    test::ScopedEnv m_utc;
    test::RecordingPrompt m_prompt;
    CommandPageEnvironment m_environment = test::TestEnvironment();
    const std::vector<CommandCase> m_cases = test::Cases();
};

TEST_F(CommandGallery, EverySenderCommand) {
    // The first case of each list entry of the Sender Part.
    for (int index = 0; index < kCommandListSize; ++index) {
        const auto row = std::find_if(m_cases.begin(), m_cases.end(),
                                      [index](const CommandCase& c) { return c.sender && c.index == index; });
        // Stops the test when a list entry has no case, since the iterator is dereferenced right
        // after. A new sender command therefore needs a case before this test passes.
        ASSERT_NE(row, m_cases.end()) << index;
        auto dialog = Filled(*row);
        char number[8];
        // Two digits keep the pictures in list order when sorted by name: index 3 gives "03",
        // ahead of "10".
        std::snprintf(number, sizeof number, "%02d", index);
        Save(dialog.get(),
             std::string("edit_command_sender_") + number + "_" + Slug(CommandListText(true, index)));
    }
}

TEST_F(CommandGallery, ReceiverOnlyPagesAndVariants) {
    const char* rows[] = {"set an echoer",       "set a generator",      "set an absorber file",
                          "receiver statistics", "receiver columns",     "refresh time",
                          "start receiver",      "set and start a ping", "set and start a throughput",
                          "wait until a time",   "wait a period",        "wait a duration"};
    for (const char* what : rows) {
        // Rows are looked up by their case name, so renaming a case means changing it here too.
        // The sender flag of the row picks the file prefix, which lets one list serve both parts.
        const CommandCase& row = CaseNamed(m_cases, what);
        auto dialog = Filled(row);
        Save(dialog.get(),
             std::string("edit_command_") + (row.sender ? "sender_" : "receiver_") + Slug(what));
    }
}

TEST_F(CommandGallery, ModifyAndRefusals) {
    // Modify a WAIT line: the list locked, the steps renumbered.
    const CommandRecord wait = test::WaitLine(kSenderPart, 28, 12, 2024, 24, 20, 0, 0);
    // The dialog is given a pointer to the record, which is declared earlier and so outlives it.
    auto modify = test::OpenDialog({true, CommandEditMode::Modify, 0, &wait}, m_environment);
    Save(modify.get(), "edit_command_modify_wait");

    // Too many receiver columns: OK greyed, the shown list red.
    auto columns = Filled(CaseNamed(m_cases, "receiver columns"));
    auto* available = Find<QListWidget>(columns->Page(), "available");
    for (int i = 0; i < 4; ++i) {
        // Item 0 is asked for again in each turn, so the click lands on whatever tops the list
        // after the previous add.
        test::ClickItem(available, available->item(0)->text());
        Click(Find<QAbstractButton>(columns->Page(), "add"));
    }
    EXPECT_FALSE(columns->OkButton()->isEnabled());
    Save(columns.get(), "edit_command_receiver_columns_over_limit");

    // An out-of-range port: red, OK greyed.
    auto start = Filled(CaseNamed(m_cases, "set and start a volume"));
    auto* port = Find<QLineEdit>(start->Page(), "port");
    // 70000 lies above 65535, the highest port. The field is left before OK is looked at, as it
    // would be by a user moving on.
    test::Retype(port, QStringLiteral("70000"));
    test::Leave(port);
    EXPECT_FALSE(start->OkButton()->isEnabled());
    Save(start.get(), "edit_command_sender_port_out_of_range");
}

TEST_F(CommandGallery, ShiftDateTime) {
    std::vector<CommandRecord> records = {test::WaitLine(kSenderPart, 28, 6, 2024, 14, 10, 0, 0),
                                          test::WaitLine(kSenderPart, 28, 6, 2024, 14, 10, 5, 0)};
    // These pointers go into the vector above, which must not grow while the dialog uses them.
    std::vector<CommandRecord*> lines = {&records[0], &records[1]};
    const FirstAbsoluteWait first = FindFirstAbsoluteWait({&records[0], &records[1]});
    ShiftDateTimeEnvironment environment;
    environment.utcNow = test::TestUtcNow;
    ShiftDateTimeDialog dialog(lines, first, environment);
    dialog.show();
    // Here the dialog is shown without a modal loop, so the test has to wait for the window itself
    // before it can be grabbed. Shift is not clicked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Save(&dialog, "shift_date_time");
}

} // namespace
} // namespace ondara
