/*
 * Runs one edit of a command line, from the choice of command to the finished record. The
 * constructor builds the three steps, fills the list, and has OnSelchangeCommand put in the first
 * page; later picks by the user go through the same method. On OK the page checks and stores its
 * parameters into a blank record, which BuildEditedRecord combines with the mode, the command, the
 * anchor and the comment. m_pageIndex remembers which command the current page belongs to, and
 * OwnSize measures the dialog anew for each page.
 */
#include "automation/editor/edit_command_dialog.h"

#include "automation/editor/command_page_table.h"
#include "automation/editor/command_page_widgets.h"
#include "common/widgets/dialog_units.h"
#include "common/widgets/window_fit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

namespace ondara {

namespace {

constexpr ColorRef kStepCaptionColour = 0x800000; // navy

// Mode() casts the request's mode straight to EditCommandMode, so the numeric values of both enums
// must stay equal. A mode added to one needs its twin and a line here.
static_assert(static_cast<int>(CommandEditMode::InsertBefore) ==
                  static_cast<int>(EditCommandMode::kInsertBefore) &&
              static_cast<int>(CommandEditMode::InsertAfter) ==
                  static_cast<int>(EditCommandMode::kInsertAfter) &&
              static_cast<int>(CommandEditMode::Modify) == static_cast<int>(EditCommandMode::kModify));

} // namespace

EditCommandDialog::EditCommandDialog(const CommandEditRequest& request, CommandPageEnvironment environment,
                                     QWidget* parent)
    : QDialog(parent), m_request(request), m_environment(std::move(environment)) {
    // Modifying needs a line to work on; without an anchor the list stays selectable and no values
    // are loaded.
    const bool modify = Mode() == EditCommandMode::kModify && m_request.anchor != nullptr;
    const bool sender = m_request.senderPart;
    setWindowTitle(QString::fromStdString(EditCommandCaption(modify ? EditCommandMode::kModify : Mode())));
    m_layout = new QVBoxLayout(this);
    QVBoxLayout* layout = m_layout;

    m_commandGroup = new CaptionGroupBox(QLatin1String(kStepOneCaption), this);
    m_commandGroup->setObjectName(QStringLiteral("commandGroup"));
    m_commandGroup->SetCaptionColour(kStepCaptionColour);
    auto* commandRow = new QHBoxLayout(m_commandGroup);
    m_commandLabel = new QLabel(QStringLiteral("List of commands:"), m_commandGroup);
    m_commands = new QComboBox(m_commandGroup);
    m_commands->setObjectName(QStringLiteral("commands"));
    m_commands->setMaxVisibleItems(kCommandListSize);
    commandRow->addWidget(m_commandLabel);
    commandRow->addWidget(m_commands, 1);
    layout->addWidget(m_commandGroup);

    m_parameterGroup = new CaptionGroupBox(QLatin1String(kStepTwoCaption), this);
    m_parameterGroup->setObjectName(QStringLiteral("parameterGroup"));
    m_parameterGroup->SetCaptionColour(kStepCaptionColour);
    m_pageZone = new QVBoxLayout(m_parameterGroup);
    layout->addWidget(m_parameterGroup, 1);

    m_commentGroup = new CaptionGroupBox(QLatin1String(kStepThreeCaption), this);
    m_commentGroup->setObjectName(QStringLiteral("commentGroup"));
    m_commentGroup->SetCaptionColour(kStepCaptionColour);
    auto* commentRow = new QHBoxLayout(m_commentGroup);
    m_comment = new QLineEdit(m_commentGroup);
    m_comment->setObjectName(QStringLiteral("comment"));
    commentRow->addWidget(new QLabel(QStringLiteral("Comments: "), m_commentGroup));
    commentRow->addWidget(m_comment, 1);
    layout->addWidget(m_commentGroup);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setCenterButtons(true);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_cancel = buttons->button(QDialogButtonBox::Cancel);
    m_ok->setText(QStringLiteral("OK"));
    m_cancel->setText(QStringLiteral("Cancel"));
    m_ok->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &EditCommandDialog::OnOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    for (int i = 0; i < kCommandListSize; ++i) {
        m_commands->addItem(QLatin1String(CommandListText(sender, i)));
    }
    int index = DefaultCommandIndex(sender);
    if (modify) {
        // The list is filled by now, so the anchor's command can be selected. It is then locked,
        // because the parameters to be loaded belong to that command.
        index = CommandIndexOfType(sender, TypeOf(*m_request.anchor));
        m_commands->setCurrentIndex(index);
        m_commands->setEnabled(false);
        m_commandGroup->setTitle(
            QString::fromStdString(CommandGroupCaption(sender, EditCommandMode::kModify)));
        m_commandGroup->setEnabled(false);
        m_commandLabel->setEnabled(false);
        m_parameterGroup->setTitle(QString::fromStdString(RenumberStepCaption(kStepTwoCaption)));
        m_commentGroup->setTitle(QString::fromStdString(RenumberStepCaption(kStepThreeCaption)));
        m_comment->setText(QString::fromStdString(std::string(CommentOf(*m_request.anchor))));
    } else {
        m_commands->setCurrentIndex(index);
        m_commandGroup->setTitle(QString::fromStdString(CommandGroupCaption(sender, Mode())));
    }
    // Called directly, since the combo box is connected further down. The dialog is still hidden,
    // so the page swap does not resize it; the constructor does that once the content is complete.
    OnSelchangeCommand(index);
    // A loaded comment longer than the limit is cut here.
    m_comment->setMaxLength(static_cast<int>(kCommentMaxLength));
    PutContentInScrollArea(*this, buttons);
    resize(OwnSize());
    // Picking the shown command again keeps its page and what was typed in it.
    connect(m_commands, &QComboBox::activated, this, [this](int chosen) {
        if (chosen != m_pageIndex) {
            OnSelchangeCommand(chosen);
        }
    });
}

// Replaces the page, and whatever was typed in the old one is lost with it. OK is enabled before
// LoadCommand runs, so a page that disables it while loading is not overruled.
void EditCommandDialog::OnSelchangeCommand(int index) {
    if (m_page != nullptr) {
        m_pageZone->removeWidget(m_page);
        // Deleted at once and not through deleteLater, so the old page cannot count when the new
        // size is measured.
        delete m_page;
        m_page = nullptr;
    }
    const bool sender = m_request.senderPart;
    m_pageIndex = index;
    const CommandPageKind kind = PageOfCommand(sender, index);
    m_page = CreateCommandPage(kind, sender, m_environment, m_parameterGroup);
    m_page->setObjectName(QStringLiteral("page"));
    // The "Step 2" group already frames the page.
    if (QLayout* pageLayout = m_page->layout()) {
        pageLayout->setContentsMargins(0, 0, 0, 0);
    }
    // A fresh page has no field out of range: whatever greyed OK went with the old page.
    m_ok->setEnabled(true);
    // An inserted command keeps the defaults its page starts with. When modifying, the list is
    // locked, so the page fits the anchor's command.
    if (Mode() == EditCommandMode::kModify && m_request.anchor != nullptr &&
        kind != CommandPageKind::kNoParameters) {
        m_page->LoadCommand(*m_request.anchor);
    }
    m_pageZone->addWidget(m_page);
    // Qt keeps a child hidden when it is added to a parent already on screen, so a page swapped in
    // later must be shown explicitly.
    m_page->show();
    if (isVisible()) {
        // Each page opens the dialog at the size it would have opened at with that page, not at
        // the size a larger page before it grew the dialog to.
        ResizeWithinScreen(*this, OwnSize());
    }
}

QSize EditCommandDialog::OwnSize() {
    // The page just put in counts at once, not once its layout's request comes round.
    m_pageZone->activate();
    // expandedTo takes the larger value per dimension: content of 500 x 300 against a minimum of
    // 400 x 600 gives 500 x 600.
    return AroundScrollingContent(*this, m_layout->totalSizeHint())
        .expandedTo(DialogUnits(this).Size(231, 306));
}

void EditCommandDialog::OnOk() {
    const int index = m_commands->currentIndex();
    CommandRecord parameters;
    // Fields that the page does not write reach BuildEditedRecord as zero and not as leftover
    // memory.
    std::memset(&parameters, 0, sizeof parameters);
    // A command that stores no parameters skips the page and goes on with the zeroed record. When
    // the page refuses, the early return leaves m_result as it was.
    if (CommandPageStores(m_request.senderPart, index) && m_page != nullptr &&
        !m_page->StoreCommand(parameters)) {
        return;
    }
    // Set before accept(), so Result() holds the record by the time exec() returns Accepted.
    m_result = BuildEditedRecord(parameters, Mode(), m_request.senderPart, index, m_request.anchor,
                                 m_comment->text().toStdString());
    accept();
}

} // namespace ondara
