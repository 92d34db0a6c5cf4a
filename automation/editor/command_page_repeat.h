#pragma once

// REPEAT: the number of passes of the loop.

#include "automation/editor/command_page.h"

namespace ondara {

class RepeatCommandPage final : public CommandPage {
    Q_OBJECT

public:
    RepeatCommandPage(const CommandPageEnvironment& environment, QWidget* parent);

    void LoadCommand(const CommandRecord& record) override;
    bool StoreCommand(CommandRecord& record) override;

    CMyEdit* CounterEdit() const { return m_counter; }

private:
    RepeatPage Values() const;

    CMyEdit* m_counter;
};

} // namespace ondara
