/*
 * Turns a page kind into a new page widget by a linear search through one constant table. Page
 * constructors differ, so small factory functions bring them to a single signature that a table
 * row can hold as a plain pointer. The part is dropped, fixed by the kind, or passed on from the
 * caller, depending on the factory. The page is created with the given parent, which owns it in
 * the usual Qt way.
 */
#include "automation/editor/command_page_table.h"

#include "automation/editor/command_page_launch.h"
#include "automation/editor/command_page_load_context.h"
#include "automation/editor/command_page_no_parameters.h"
#include "automation/editor/command_page_register_statistics.h"
#include "automation/editor/command_page_repeat.h"
#include "automation/editor/command_page_select_columns.h"
#include "automation/editor/command_page_select_interface.h"
#include "automation/editor/command_page_set_cnx.h"
#include "automation/editor/command_page_set_delay.h"
#include "automation/editor/command_page_start_cnx.h"
#include "automation/editor/command_page_stop_cnx.h"
#include "automation/editor/wait_page.h"

namespace ondara {

namespace {

using PageFactory = CommandPage* (*)(bool senderPart, const CommandPageEnvironment&, QWidget*);

template <typename Page>
CommandPage* Make(bool /*senderPart*/, const CommandPageEnvironment& environment, QWidget* parent) {
    return new Page(environment, parent);
}

// The kind already says which part is meant, so Sender is fixed at compile time and the runtime
// flag is ignored.
template <typename Page, bool Sender>
CommandPage* MakeForPart(bool /*senderPart*/, const CommandPageEnvironment& environment, QWidget* parent) {
    return new Page(Sender, environment, parent);
}

// One kind serves both parts here, so the caller's flag has to reach the constructor.
CommandPage* MakeSelectColumns(bool senderPart, const CommandPageEnvironment& environment, QWidget* parent) {
    return new SelectColumnsCommandPage(senderPart, environment, parent);
}

struct PageRow {
    CommandPageKind kind;
    PageFactory make;
};

// The first row with a matching kind wins, so a second row for the same kind would never be
// reached.
constexpr PageRow kPages[] = {
    {CommandPageKind::kNoParameters, &Make<NoParametersPage>},
    {CommandPageKind::kLoadContext, &Make<LoadContextCommandPage>},
    {CommandPageKind::kRegisterStatisticsSender, &MakeForPart<RegisterStatisticsCommandPage, true>},
    {CommandPageKind::kRegisterStatisticsReceiver, &MakeForPart<RegisterStatisticsCommandPage, false>},
    {CommandPageKind::kRepeat, &Make<RepeatCommandPage>},
    {CommandPageKind::kSelectColumns, &MakeSelectColumns},
    {CommandPageKind::kSelectInterface, &Make<SelectInterfaceCommandPage>},
    {CommandPageKind::kSetDelay, &Make<SetDelayCommandPage>},
    {CommandPageKind::kStartCnx, &Make<StartCnxCommandPage>},
    {CommandPageKind::kSetCnx, &Make<SetCnxCommandPage>},
    {CommandPageKind::kStopCnx, &Make<StopCnxCommandPage>},
    {CommandPageKind::kWait, &Make<WaitCommandPage>},
    {CommandPageKind::kLaunch, &Make<LaunchCommandPage>},
};

} // namespace

CommandPage* CreateCommandPage(CommandPageKind kind, bool senderPart,
                               const CommandPageEnvironment& environment, QWidget* parent) {
    for (const PageRow& row : kPages) {
        if (row.kind == kind) {
            return row.make(senderPart, environment, parent);
        }
    }
    // A kind without a row still yields a page, so the caller need not test for null.
    return new NoParametersPage(environment, parent);
}

} // namespace ondara
