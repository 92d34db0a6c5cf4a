/*
 * Edits a private copy of one law table and touches the caller's table only when Save copies the
 * whole private copy over it. Selecting, adding, copying, deleting or moving a law leads to
 * MakeCurrent, which takes over the row's type and refreshes the shown tab. On the parameters tab
 * the stored numbers are formatted into two texts, the texts are checked, and texts that pass are
 * read back into the law. A failed check sets m_locked, which blocks list changes and tab switches
 * while the law keeps its last stored numbers. Open has to follow construction, since the
 * constructor only fills the table.
 */
#include "main_program/parameters/law_editor_state.h"

#include "common/program_names.h"
#include "common/prompt.h"
#include "common/text_field.h"
#include "main_program/parameters/law_parameters_rules.h"
#include "main_program/parameters/law_table.h"
#include "main_program/resources/strings.h"

#include <cstring>

namespace ondara {

namespace {

PromptAnswer Ask(const std::string& text) {
    return CurrentPrompt().Show({kProductTitle, text, PromptIcon::Question, PromptButtons::YesNo});
}

void ShowError(const std::string& text) {
    CurrentPrompt().Show({kProductTitle, text, PromptIcon::Error, PromptButtons::Ok});
}

// The type list's item for a stored type; -1 selects nothing.
int ItemOfType(int mode, int type) {
    // Type numbers double as item indexes of the type list, so an offered type is returned
    // unchanged.
    return LawTypeOffered(mode, type) ? type : -1;
}

} // namespace

LawEditorState::LawEditorState(int mode, LawDefinition* target, int selection, bool fromUnitary,
                               std::uint32_t usedUnit)
    : m_target(target), m_mode(ClampLawMode(mode)), m_openingSelection(selection), m_fromUnitary(fromUnitary),
      m_usedUnit(usedUnit) {
    CopyLawTable(m_laws, m_target);
    m_rowCount = CountLaws(m_laws);
}

void LawEditorState::Open() {
    // Row 0 is the fallback even for an empty table. Nothing is written then, because the storing
    // methods test RowUsed first.
    m_currentLaw = RowUsed(m_openingSelection) ? m_openingSelection : 0;
    m_typeSelection = ItemOfType(m_mode, Current() != nullptr ? Current()->parameters.type : -1);
    m_currentTab = 0;
    RefreshCurrentLaw();
    ChangeTab(0);
}

// Bounded by the array size and not by m_rowCount, so it can return an entry past the used rows;
// code that writes to a law checks RowUsed instead.
LawDefinition* LawEditorState::Current() {
    return m_currentLaw >= 0 && m_currentLaw < kLawCount ? &m_laws[m_currentLaw] : nullptr;
}

std::array<std::string, 3> LawEditorState::RowTexts(int row) const {
    if (!RowUsed(row)) {
        return {};
    }
    const LawDefinition& law = m_laws[row];
    return {TextString(law.name), LawTypeName(law.parameters.type),
            FormatLawRangeOfMode(law.parameters, m_mode, m_usedUnit)};
}

bool LawEditorState::Modified() const {
    return LawTablesDiffer(m_laws, m_target);
}

LawEditorControls LawEditorState::Controls() const {
    LawEditorControls c;
    c.list = c.newLaw = c.copy = c.ok = c.tabs = !m_locked;
    c.rename = c.remove = !m_locked && m_currentLaw != 0;
    c.save = !m_locked && Modified();
    // Not tied to the lock: choosing a type refills the fields with that type's defaults and
    // checks them again, which is a way out of invalid input.
    c.typeList = m_currentLaw != 0;
    return c;
}

void LawEditorState::SelectLaw(int row) {
    if (m_locked || !RowUsed(row) || row == m_currentLaw) {
        return;
    }
    MakeCurrent(row);
}

void LawEditorState::MakeCurrent(int row) {
    // The type has to be set before the refresh, because RefreshPage formats, checks and stores
    // the row's numbers under m_typeSelection. With the previous row's type it would rewrite this
    // law as that type.
    m_typeSelection = ItemOfType(m_mode, m_laws[row].parameters.type);
    m_defaultsRequested = false;
    m_currentLaw = row;
    RefreshCurrentLaw();
}

void LawEditorState::RefreshCurrentLaw() {
    ChangeTab(m_currentTab);
    // A stored type that the mode does not offer gives -1 here, and the law then keeps its type
    // and description untouched.
    if (m_typeSelection >= 0) {
        ApplyLawType(m_typeSelection);
    }
    RewriteDescription();
}

void LawEditorState::ApplyLawType(int item) {
    if (LawTypeOffered(m_mode, item) && RowUsed(m_currentLaw)) {
        m_laws[m_currentLaw].parameters.type = item;
    }
}

void LawEditorState::RewriteDescription() {
    // Without a chosen type there is no name to write; the description stays.
    if (!RowUsed(m_currentLaw) || m_typeSelection < 0) {
        return;
    }
    LawDefinition& law = m_laws[m_currentLaw];
    CopyText(law.description,
             LawDescription(LawTypeName(m_typeSelection), law.parameters, m_mode, m_usedUnit));
}

void LawEditorState::StoreDefaults(int type) {
    if (!LawTypeOffered(m_mode, type) || !RowUsed(m_currentLaw)) {
        return;
    }
    const LawTypeFields& f = FieldsOfType(type);
    LawParameters& p = m_laws[m_currentLaw].parameters;
    p.type = type;
    p.p1 = ReadParameter(f.default1);
    // For a type without a second parameter p2 keeps whatever it held.
    if (f.secondUsed) {
        p.p2 = ReadParameter(f.default2);
    }
}

void LawEditorState::NewLaw() {
    if (m_locked) {
        return;
    }
    if (m_rowCount >= kLawCount) {
        ShowError(kLawListFullText);
        return;
    }
    const int n = m_rowCount;
    // The name is made from the rows in use before the new one is counted, so the cleared entry
    // does not take part in the comparison.
    const std::string name = NewLawName(LawNames(m_laws, m_rowCount));
    ClearLaw(m_laws[n], m_mode);
    CopyText(m_laws[n].name, name);
    // A new law starts as a Uniform law with that type's defaults, whichever tab shows, so a law
    // with zero parameters never reaches the table.
    m_currentLaw = n;
    // The row must be current and counted before StoreDefaults, which ignores unused rows. With 3
    // laws, n is 3 and the count becomes 4, so row 3 passes RowUsed.
    ++m_rowCount;
    StoreDefaults(kLawUniform);
    MakeCurrent(n);
    ChangeLawType(kLawUniform);
}

void LawEditorState::CopyLaw() {
    if (m_locked || !RowUsed(m_currentLaw)) {
        return;
    }
    if (m_rowCount >= kLawCount) {
        ShowError(kLawListFullText);
        return;
    }
    const int source = m_currentLaw;
    const int typeAtStart = m_typeSelection;
    const int n = m_rowCount;
    const std::string name = CopyLawName(LawNames(m_laws, m_rowCount), TextOf(m_laws[source].name));
    m_laws[n] = m_laws[source];
    CopyText(m_laws[n].name, name);
    ++m_rowCount;
    MakeCurrent(n);
    m_typeSelection = typeAtStart;
    RefreshCurrentLaw();
    // ChangeTab refreshes the fields only on the parameters tab. This call also brings texts,
    // range and information up to date when the theory tab is showing.
    RefreshPage();
}

void LawEditorState::DeleteLaw() {
    // Row 0 can't be deleted, so row - 1 below is never negative: deleting row 4 selects row 3,
    // deleting row 1 selects row 0.
    if (m_locked || m_currentLaw <= 0 || !RowUsed(m_currentLaw)) {
        return;
    }
    const int row = m_currentLaw;
    if (Ask(FormatText(kDeleteLawQuestion, TextString(m_laws[row].name).c_str())) != PromptAnswer::Yes) {
        return;
    }
    RemoveLaw(m_laws, m_rowCount, row, m_mode);
    --m_rowCount;
    MakeCurrent(row - 1);
}

bool LawEditorState::MoveLaw(int source, int drop) {
    if (m_locked) {
        return false;
    }
    // The qualified name reaches the table function, which the member of the same name hides. A
    // negative result means that nothing moved; otherwise it is the row where the law now stands,
    // and the selection follows it.
    const int target = ondara::MoveLaw(m_laws, m_rowCount, source, drop);
    if (target < 0) {
        return false;
    }
    MakeCurrent(target);
    return true;
}

void LawEditorState::Save() {
    CopyLawTable(m_target, m_laws);
}

std::string LawEditorState::HelpKey() const {
    return LawEditorHelpKey(m_mode, m_fromUnitary);
}

void LawEditorState::Close() {
    if (Modified()) {
        if (Ask(kSaveLawsQuestion) == PromptAnswer::Yes) {
            Save();
            // The row number is valid for the caller too, because Save has just copied the table
            // in the same order.
            m_resultSelection = m_currentLaw;
        } else {
            m_resultSelection = -1;
        }
        return;
    }
    // Nothing changed: the caller keeps its law (an unusable opening value is not handed back).
    m_resultSelection = RowUsed(m_openingSelection) ? m_openingSelection : -1;
}

bool LawEditorState::Cancel() {
    // The question is asked only when the copy differs from the target; otherwise the editor may
    // close at once.
    return !Modified() || Ask(kCloseWithoutSavingQuestion) == PromptAnswer::Yes;
}

void LawEditorState::ChangeLawType(int item) {
    // The first law keeps its type (the type list is disabled on it).
    if (!LawTypeOffered(m_mode, item) || m_currentLaw == 0 || !RowUsed(m_currentLaw)) {
        return;
    }
    m_typeSelection = item;
    // Makes SetupFields load the new type's default texts instead of the stored numbers. On the
    // parameters tab ChangeTab then checks and stores them; on the theory tab it only changes the
    // picture, so the law's numbers are still the old ones afterwards. The flag must be cleared
    // again before the next refresh, or that refresh would overwrite a law with defaults.
    m_defaultsRequested = true;
    ChangeTab(m_currentTab);
    ApplyLawType(item);
    // On the theory tab the law keeps its numbers when they suit the new type; numbers that do
    // not (Uniform 1 to 10 read as a Gauss law) would put an invalid law into the table.
    if (!LawValuesValid(m_laws[m_currentLaw].parameters)) {
        StoreDefaults(item);
    }
    m_defaultsRequested = false;
    RewriteDescription();
}

void LawEditorState::ChangeTab(int tab) {
    if (m_locked) {
        // The tab stays; the stored values come back, which drops the invalid input.
        RefreshPage();
        return;
    }
    if (tab == 0) {
        RefreshPage();
    } else if (tab == 1) {
        ShowLawPicture();
    } else {
        return;
    }
    // Reached only for a known tab while unlocked. Even when the refresh above locks the page, tab
    // 0 is recorded as the current one.
    m_currentTab = tab;
}

void LawEditorState::SetupFields(int type) {
    m_fields.hint1.clear();
    m_fields.hint2.clear();
    m_fields.field1Real = false;
    m_fields.field2Real = false;
    // For a type that is not offered the labels and texts stay as they were; only the hints and
    // the number kinds are reset.
    if (LawTypeOffered(m_mode, type)) {
        const LawTypeFields& f = FieldsOfType(type);
        m_fields.label1 = f.label1;
        m_fields.hint1 = f.hint1;
        m_fields.label2 = f.label2;
        m_fields.hint2 = f.hint2;
        m_fields.label1Enabled = m_fields.field1Enabled = true;
        m_fields.label2Enabled = m_fields.field2Enabled = f.secondUsed;
        m_fields.field1Real = f.real1;
        m_fields.field2Real = f.real2;
        const LawDefinition* law = Current();
        if (m_defaultsRequested || law == nullptr) {
            m_text1 = f.default1;
            m_text2 = f.default2;
        } else {
            m_text1 = FormatParameter(law->parameters.p1, !f.real1);
            m_text2 = f.secondUsed ? FormatParameter(law->parameters.p2, !f.real2) : std::string();
        }
    }
    // The first law is shown but can't be edited, so this overrides the enabling done for its type
    // above.
    if (m_currentLaw == 0) {
        m_fields.field1Enabled = m_fields.field2Enabled = false;
        m_fields.restoreEnabled = false;
    } else {
        m_fields.restoreEnabled = true;
    }
}

// Sole place that sets and clears the lock, which follows the error message exactly. Without an
// offered type it returns false and leaves the flags as they are, so false alone does not mean
// that a message is shown. After a successful check m_message keeps its old text; m_messageShown
// decides whether it counts.
bool LawEditorState::ValidateParameters() {
    if (!LawTypeOffered(m_mode, m_typeSelection)) {
        return false;
    }
    const LawCheck check = CheckLawTexts(m_mode, m_typeSelection, m_text1, m_text2);
    m_invalid1 = check.invalid1;
    m_invalid2 = check.invalid2;
    m_messageShown = !check.valid;
    if (!check.valid) {
        m_message = check.message;
    }
    m_locked = m_messageShown;
    return check.valid;
}

// Reads the field texts as they stand, without checking them. Callers validate first, except
// RestoreDefaults, which has just loaded the default texts.
void LawEditorState::StoreParameters(int type) {
    if (!LawTypeOffered(m_mode, type) || !RowUsed(m_currentLaw)) {
        return;
    }
    LawParameters& p = m_laws[m_currentLaw].parameters;
    p.type = type;
    p.p1 = ReadParameter(m_text1);
    if (type != kLawExponential) {
        p.p2 = ReadParameter(m_text2);
    }
}

// Computed from the stored law and not from the texts, so the numbers must be stored before this
// is called.
void LawEditorState::ShowCalculatedRange() {
    if (const LawDefinition* law = Current()) {
        m_rangeText = CalculatedRangeText(law->parameters, m_mode, m_usedUnit);
    }
}

void LawEditorState::RefreshPage() {
    SetupFields(m_typeSelection);
    if (ValidateParameters()) {
        StoreParameters(m_typeSelection);
    }
    ShowCalculatedRange();
    // Runs the shared follow-up of an edit, which also rewrites the description. On the first law
    // field 0 is disabled, so this call stores nothing.
    ParameterChanged(0);
    UpdateInformation();
}

void LawEditorState::ParameterChanged(int field) {
    const bool enabled = field == 0 ? m_fields.field1Enabled : m_fields.field2Enabled;
    if (enabled && ValidateParameters()) {
        StoreParameters(m_typeSelection);
    }
    // With an invalid text the last calculated range stays on the page, matching the numbers still
    // stored in the law.
    if (!m_invalid1 && !m_invalid2 && enabled) {
        ShowCalculatedRange();
    }
    RewriteDescription();
    UpdateInformation();
}

void LawEditorState::EditParameter(int field, const std::string& text) {
    const bool enabled = field == 0 ? m_fields.field1Enabled : m_fields.field2Enabled;
    // There is no test for the lock here: typing a valid text is the usual way to release it. The
    // field test is needed because a number other than 0 was treated as the second field above.
    if (!enabled || (field != 0 && field != 1)) {
        return;
    }
    (field == 0 ? m_text1 : m_text2) = text;
    ParameterChanged(field);
}

void LawEditorState::RestoreDefaults() {
    if (!m_fields.restoreEnabled || m_currentLaw == 0) {
        return;
    }
    m_defaultsRequested = true;
    SetupFields(m_typeSelection);
    StoreParameters(m_typeSelection);
    // Run after storing to clear the error marks and the lock left by an earlier invalid input.
    ValidateParameters();
    ShowCalculatedRange();
    UpdateInformation();
    RewriteDescription();
    m_defaultsRequested = false;
}

void LawEditorState::EditInformation(InformationField field, const std::string& text) {
    switch (field) {
    case InformationField::ProbabilityValue:
        m_inputs.probabilityValue = text;
        break;
    case InformationField::FromStartValue:
        m_inputs.fromStartValue = text;
        break;
    case InformationField::FromStartPercent:
        m_inputs.fromStartPercent = text;
        break;
    case InformationField::UpwardsValue:
        m_inputs.upwardsValue = text;
        break;
    case InformationField::UpwardsPercent:
        m_inputs.upwardsPercent = text;
        break;
    case InformationField::ShareAbove:
        m_inputs.shareAbove = text;
        break;
    }
    // The text is kept as typed and belongs to the editor, not to the law, so the inputs stay when
    // another row is selected.
    UpdateInformation();
}

void LawEditorState::UpdateInformation() {
    static const LawParameters kNoLaw{};
    const LawDefinition* law = Current();
    // The error state is passed along because the law may hold older numbers than the fields show.
    UpdateInformationView(m_information, law != nullptr ? law->parameters : kNoLaw, m_messageShown, m_inputs,
                          m_text1);
}

void LawEditorState::ShowLawPicture() {
    if (!LawTypeOffered(m_mode, m_typeSelection)) {
        return;
    }
    // The Pareto picture is the widest and starts further left.
    m_picture = {m_typeSelection, m_typeSelection == kLawPareto ? 18 : 85, 4};
}

} // namespace ondara
