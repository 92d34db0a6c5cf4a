#pragma once

// The law editor without its window: a private copy of one law table, the law being edited, the
// parameters page (fields, checks, calculated range, information section) and the theory page's
// picture. The dialog forwards every user action here and shows what the state says.
//
// Questions and errors go through CurrentPrompt(); the dialog opens the guide at HelpKey().

#include "main_program/core/context_image.h"
#include "main_program/parameters/law_information.h"

#include <array>
#include <string>
#include <vector>

namespace ondara {

inline constexpr char kLawListFullText[] =
    "The law list is full. Please delete an existing law before adding a new one.";
inline constexpr char kDeleteLawQuestion[] = "Do you confirm that you want to delete the law \"%s\"? ";
inline constexpr char kSaveLawsQuestion[] = "Would you like to save the changes? ";
inline constexpr char kCloseWithoutSavingQuestion[] =
    "Are you sure to want to close this window without saving all your changes?";

// Which controls the user can use now.
struct LawEditorControls {
    bool list = true; // the list and its frame
    bool newLaw = true;
    bool rename = false;
    bool copy = true;
    bool remove = false;
    bool save = false;
    bool typeList = false;
    bool ok = true;
    bool tabs = true; // both tabs drawn enabled
};

// The upper half of the parameters page.
struct LawPageFields {
    std::string label1;
    std::string hint1;
    std::string label2;
    std::string hint2;
    bool label1Enabled = true;
    bool label2Enabled = true;
    bool field1Enabled = true;
    bool field2Enabled = true;
    bool field1Real = false;
    bool field2Real = false;
    bool restoreEnabled = true;
};

// The theory page's picture: a law type (-1 none yet) and its top-left corner in page pixels.
struct LawPicture {
    int type = -1;
    int x = 0;
    int y = 0;
};

enum class InformationField {
    ProbabilityValue,
    FromStartValue,
    FromStartPercent,
    UpwardsValue,
    UpwardsPercent,
    ShareAbove
};

class LawEditorState final {
public:
    // target: the configuration image's table that Save writes. selection: the caller's law, -1
    // when it has none; a value that is not a used entry opens the editor on entry 0.
    // Volumes are shown in usedUnit (core/units.h).
    LawEditorState(int mode, LawDefinition* target, int selection, bool fromUnitary, std::uint32_t usedUnit);

    // The dialog's opening: fills the page for the current law on the parameters tab.
    void Open();

    // List and buttons.
    void SelectLaw(int row);
    void NewLaw();
    void CopyLaw();
    void DeleteLaw();
    // A drag of row source dropped on row drop; false when nothing moved.
    bool MoveLaw(int source, int drop);
    void Save();
    // The guide's page for this table and caller.
    std::string HelpKey() const;
    // OK or the window's close command: asks to save when something changed. The editor always
    // closes afterwards.
    void Close();
    // Cancel or Esc: true when the editor may close.
    bool Cancel();

    // Type list and tabs.
    void ChangeLawType(int item);
    void ChangeTab(int tab);

    // The parameters page.
    void EditParameter(int field, const std::string& text);
    void RestoreDefaults();
    void EditInformation(InformationField field, const std::string& text);

    // What to show.
    int Mode() const { return m_mode; }
    bool FromUnitary() const { return m_fromUnitary; }
    int RowCount() const { return m_rowCount; }
    // Name, "Law Type" and "Range" of row i.
    std::array<std::string, 3> RowTexts(int row) const;
    int CurrentLaw() const { return m_currentLaw; }
    int TypeSelection() const { return m_typeSelection; }
    int CurrentTab() const { return m_currentTab; }
    bool Locked() const { return m_locked; }
    bool Modified() const;
    LawEditorControls Controls() const;
    const LawPageFields& Fields() const { return m_fields; }
    const std::string& ParameterText(int field) const { return field == 0 ? m_text1 : m_text2; }
    bool ParameterInvalid(int field) const { return field == 0 ? m_invalid1 : m_invalid2; }
    bool MessageShown() const { return m_messageShown; }
    const std::string& Message() const { return m_message; }
    const std::string& RangeText() const { return m_rangeText; }
    const InformationInputs& Inputs() const { return m_inputs; }
    const InformationView& Information() const { return m_information; }
    const LawPicture& Picture() const { return m_picture; }

    // The private copy (the list writes renamed names into it).
    LawDefinition* Laws() { return m_laws; }
    const LawDefinition* Laws() const { return m_laws; }
    // After the editor closed with OK: the law the caller should choose, -1 to keep its own.
    int ResultSelection() const { return m_resultSelection; }

private:
    bool RowUsed(int row) const { return row >= 0 && row < m_rowCount; }
    LawDefinition* Current();
    void MakeCurrent(int row);
    void RefreshCurrentLaw();
    void ApplyLawType(int item);
    void RewriteDescription();
    void StoreDefaults(int type);

    // The parameters page.
    void SetupFields(int type);
    bool ValidateParameters();
    void StoreParameters(int type);
    void ShowCalculatedRange();
    void RefreshPage();
    void ParameterChanged(int field);
    void UpdateInformation();
    void ShowLawPicture();

    LawDefinition m_laws[kLawCount];
    LawDefinition* m_target;
    int m_mode;
    int m_openingSelection;
    bool m_fromUnitary;
    std::uint32_t m_usedUnit;
    int m_rowCount = 0;
    int m_currentLaw = 0;
    int m_typeSelection = -1;
    int m_currentTab = 0;
    bool m_locked = false;
    int m_resultSelection = -1;

    bool m_defaultsRequested = false;
    LawPageFields m_fields;
    std::string m_text1;
    std::string m_text2;
    bool m_invalid1 = false;
    bool m_invalid2 = false;
    bool m_messageShown = false;
    std::string m_message;
    std::string m_rangeText;
    InformationInputs m_inputs;
    InformationView m_information;
    LawPicture m_picture;
};

} // namespace ondara
