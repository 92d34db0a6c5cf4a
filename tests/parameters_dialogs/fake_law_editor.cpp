/*
 * Stands in for the law editor: the constructor registers an opener that records each request and
 * replies through the test's answer function, and the destructor clears the registration before
 * the opener itself is destroyed.
 */
#include "tests/parameters_dialogs/fake_law_editor.h"

#include "main_program/controls/dialog_openers.h"

namespace ondara::test {

struct FakeLawEditor::Openers final : DialogOpeners {
    LawEditorResult LawEditor(QWidget* /*parent*/, LawTableId table, int selection,
                              bool fromUnitary) override {
        const LawEditorCall call{static_cast<int>(table), selection, fromUnitary};
        calls.push_back(call);
        // Without an answer function the request is still recorded and a default result goes back.
        if (!answer) {
            return {};
        }
        const LawEditorReply reply = answer(call);
        return {reply.accepted, reply.selection};
    }
    Answer answer;
    std::vector<LawEditorCall> calls;
};

FakeLawEditor::FakeLawEditor(Answer answer) : m_openers(std::make_unique<Openers>()) {
    m_openers->answer = std::move(answer);
    SetDialogOpeners(m_openers.get());
}

FakeLawEditor::~FakeLawEditor() {
    SetDialogOpeners(nullptr);
}

const std::vector<LawEditorCall>& FakeLawEditor::Calls() const {
    return m_openers->calls;
}

} // namespace ondara::test
