/*
 * Edits the iteration count of a repeat command in one numeric field. The count stays text in a
 * RepeatPage between the edit and the rule functions, which check it and convert to and from the
 * record.
 */
#include "automation/editor/command_page_repeat.h"

#include "common/widgets/my_edit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ondara {

RepeatCommandPage::RepeatCommandPage(const CommandPageEnvironment& environment, QWidget* parent)
    : CommandPage(environment, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("You should specify the number of iteration"), this);
    auto* row = new QHBoxLayout(group);
    row->addWidget(new QLabel(QStringLiteral("Counter:"), group));
    // The edit sits in the group box, yet NumericEdit counts its invalid state for the page.
    m_counter = NumericEdit(group, kRepeatCounterField);
    m_counter->setObjectName(QStringLiteral("counter"));
    row->addWidget(m_counter);
    row->addStretch(1);
    layout->addWidget(group);
    layout->addStretch(1);
    // A new command starts with the default counter of RepeatPage; when a line is modified,
    // LoadCommand replaces it.
    SetEditText(m_counter, RepeatPage{}.counter, kRepeatCounterField.maxLength);
}

RepeatPage RepeatCommandPage::Values() const {
    return {EditText(m_counter)};
}

void RepeatCommandPage::LoadCommand(const CommandRecord& record) {
    RepeatPage page = Values();
    LoadRepeat(record, page);
    SetEditText(m_counter, page.counter, kRepeatCounterField.maxLength);
}

bool RepeatCommandPage::StoreCommand(CommandRecord& record) {
    const RepeatPage page = Values();
    // A refused counter returns before the store, leaving both the record and the typed text
    // unchanged.
    if (!Passed(ValidateRepeat(page))) {
        return false;
    }
    StoreRepeat(page, record);
    return true;
}

} // namespace ondara
