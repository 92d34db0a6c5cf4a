#pragma once

// Dialog openers that record their calls instead of showing the traffic parameter dialogs and the
// law editor. Every dialog answers "cancelled" unless the test gives an answer.

#include "main_program/controls/dialog_openers.h"

#include <functional>
#include <vector>

namespace ondara::test {

struct UnitaryCall {
    int cnx = -1;
    bool senderSide = false;
};

struct LawEditorCall {
    int table = -1; // 0 starting times, 1 volumes, 2 inter-packet delays
    int selection = -1;
    bool fromUnitary = false;
};

struct LawEditorReply {
    bool accepted = false;
    int selection = -1;
};

class FakeDialogOpeners final : public DialogOpeners {
public:
    bool UnitaryParameters(QWidget* /*parent*/, int cnx, bool senderSide) override {
        unitaryCalls.push_back({cnx, senderSide});
        return unitaryAnswer && unitaryAnswer(cnx);
    }
    bool AutomaticParameters(QWidget* /*parent*/) override {
        ++automaticCalls;
        return automaticAnswer;
    }
    LawEditorResult LawEditor(QWidget* /*parent*/, LawTableId table, int selection,
                              bool fromUnitary) override {
        const LawEditorCall call{static_cast<int>(table), selection, fromUnitary};
        lawEditorCalls.push_back(call);
        if (!lawEditorAnswer) {
            return {};
        }
        const LawEditorReply reply = lawEditorAnswer(call);
        return {reply.accepted, reply.selection};
    }

    // The unitary dialog's answer; it may change the record as OK would.
    std::function<bool(int cnx)> unitaryAnswer;
    bool automaticAnswer = false;
    std::function<LawEditorReply(const LawEditorCall&)> lawEditorAnswer;

    std::vector<UnitaryCall> unitaryCalls;
    int automaticCalls = 0;
    std::vector<LawEditorCall> lawEditorCalls;
};

} // namespace ondara::test
