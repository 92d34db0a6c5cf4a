/*
 * Gives the command pages their common behaviour: a minimum size in dialog units, handling of
 * Enter, reporting of failed checks, file choice, and edits that keep to a field's limits. A
 * derived page builds its controls with these helpers, fills them through SetEditText, and on OK
 * hands the messages of its check to Passed before it writes the record. Text limits are counted
 * in UTF-8 bytes by a validator, while QLineEdit's own maximum length counts UTF-16 units, so the
 * helpers set both.
 */
#include "automation/editor/command_page.h"

#include "automation/engine/automation_strings.h"
#include "common/widgets/dialog_units.h"
#include "common/widgets/file_dialog_size.h"
#include "common/widgets/my_edit.h"

#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>
#include <algorithm>
#include <cstdlib>

namespace ondara {

namespace {

// AnyFile also accepts a name that does not exist yet, so the returned path is not proof of a
// file.
std::optional<std::string> ShowFileDialog(QWidget* parent, const PageFileRequest& request) {
    QFileDialog dialog(parent, QString::fromStdString(request.title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QString::fromStdString(request.filter));
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
    if (!request.initialFolder.empty()) {
        dialog.setDirectory(QString::fromStdString(request.initialFolder));
    }
    // Applied after the start folder on purpose: an absolute name moves the dialog to that file's
    // own folder, which then wins over the initial one.
    if (!request.initialName.empty()) {
        dialog.selectFile(QString::fromStdString(request.initialName));
    }
    SizeFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return QDir::toNativeSeparators(dialog.selectedFiles().front()).toStdString();
}

} // namespace

// An override that is set but empty is returned as it is; only an unset one falls back to the
// process environment, where a missing PATH reads as an empty string.
std::string CommandPageEnvironment::SearchPath() const {
    if (searchPath) {
        return *searchPath;
    }
    const char* path = std::getenv("PATH");
    return path != nullptr ? path : "";
}

// The page keeps a reference to the environment, not a copy, so the caller's object must outlive
// the page.
CommandPage::CommandPage(const CommandPageEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_environment(environment) {
    // The page takes the focus that a validating edit gives up on Enter.
    setFocusPolicy(Qt::ClickFocus);
    SetMinimumUnits(kWidthUnits, kHeightUnits);
}

void CommandPage::SetMinimumUnits(int widthUnits, int heightUnits) {
    m_unitsSize = DialogUnits(this).Size(widthUnits, heightUnits);
    // The layout above has to ask for the size hints again, because they depend on the units just
    // stored.
    updateGeometry();
}

QSize CommandPage::minimumSizeHint() const {
    // The larger value wins in each direction: controls needing 300x150 pixels against a units
    // size of 250x200 give 300x200.
    return QWidget::minimumSizeHint().expandedTo(m_unitsSize);
}

QSize CommandPage::sizeHint() const {
    return QWidget::sizeHint().expandedTo(m_unitsSize);
}

void CommandPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // An accepted key goes no further up; left to propagate, Enter would reach the dialog and
        // could press its default button. Other keys take the usual way, so Escape still gets
        // there.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CommandPage::Passed(const std::vector<int>& messages) const {
    if (!m_environment.Silent()) {
        for (int id : messages) {
            ShowAutomationMessage(AutomationString(id), PromptIcon::Warning);
        }
    }
    // Silence hides the boxes but not the result: failed checks still make the page refuse to
    // store.
    return messages.empty();
}

std::optional<std::string> CommandPage::ChooseFile(const PageFileRequest& request) {
    return m_environment.chooseFile ? m_environment.chooseFile(this, request) : ShowFileDialog(this, request);
}

CMyEdit* CommandPage::NumericEdit(QWidget* parent, const NumericField& field) {
    auto* edit = new CMyEdit(parent, EditVariant::Automation);
    edit->SetValidationScope(this);
    EditOptions& options = edit->options();
    options.charFilter = 1;
    options.keyFilter = 1;
    options.integerMode = 1;
    options.minValue = static_cast<float>(field.minimum);
    options.maxInteger = field.maximum;
    options.signalErrors = 1;
    edit->ApplyOptions();
    edit->setMaxLength(field.maxLength);
    return edit;
}

CMyEdit* CommandPage::HexEdit(QWidget* parent, int maxLength) {
    auto* edit = new CMyEdit(parent, EditVariant::Automation);
    edit->SetValidationScope(this);
    EditOptions& options = edit->options();
    options.charFilter = 1;
    options.keyFilter = 1;
    options.hexMode = 1;
    options.signalErrors = 1;
    edit->ApplyOptions();
    edit->setMaxLength(maxLength);
    return edit;
}

void CommandPage::EnableEdit(CMyEdit* edit, bool enable) {
    if (edit->isEnabled() != enable) {
        edit->EnableWindow(enable);
    }
}

std::string CommandPage::EditText(const QLineEdit* edit) {
    return edit->text().toStdString();
}

namespace {

// Accepts a text while its UTF-8 form fits the field; a longer text already in the edit may still
// be edited as long as it does not grow.
class FieldBytesValidator final : public QValidator {
public:
    // Being a child of the edit, the validator is deleted with it. The shown size starts from the
    // text already there, and textChanged keeps it current after typing and setText alike.
    FieldBytesValidator(int maxBytes, QLineEdit* edit)
        : QValidator(edit), m_maxBytes(maxBytes), m_shownBytes(edit->text().toUtf8().size()) {
        // The edit checks a change before it shows it: this is the text shown before the change.
        connect(edit, &QLineEdit::textChanged, this,
                [this](const QString& text) { m_shownBytes = text.toUtf8().size(); });
    }

    State validate(QString& input, int& /*position*/) const override {
        const qsizetype bytes = input.toUtf8().size();
        // With a limit of 8 bytes, a loaded text of 10 may be edited to 9; that becomes the shown
        // size, so going back to 10 is refused until the text fits the limit.
        return bytes <= m_maxBytes || bytes <= m_shownBytes ? Acceptable : Invalid;
    }

private:
    const qsizetype m_maxBytes;
    qsizetype m_shownBytes;
};

} // namespace

void CommandPage::LimitToField(QLineEdit* edit, int maxBytes) {
    // A coarse first bound that never refuses what the validator allows, since each UTF-16 unit
    // takes at least one byte in UTF-8. For 4 bytes, "éé" fits with two units, and a third "é"
    // would make 6 bytes and is refused by the validator.
    edit->setMaxLength(maxBytes);
    edit->setValidator(new FieldBytesValidator(maxBytes, edit));
}

void CommandPage::ShowChosen(QLineEdit* edit, const std::string& text, int maxBytes) {
    edit->setText(QString::fromStdString(std::string(FitText(text, static_cast<std::size_t>(maxBytes)))));
}

void CommandPage::SetEditText(QLineEdit* edit, const std::string& text, int maxLength) {
    const QString value = QString::fromStdString(text);
    // The maximum has to be raised before the text is set, because QLineEdit cuts a text to its
    // current maximum: a value of 12 units with a limit of 10 sets it to 12. Setting the text from
    // code does not run it past the validator's refusal.
    edit->setMaxLength(std::max(maxLength, static_cast<int>(value.size())));
    // Setting an equal text again would still move the cursor and drop the undo history.
    if (edit->text() != value) {
        edit->setText(value);
    }
}

} // namespace ondara
