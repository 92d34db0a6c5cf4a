/*
 * Stamps each new result line with the list's clock; the returned reference may dangle after the
 * next Add or Clear.
 */
#include "automation/engine/results_list.h"

namespace ondara {

const ResultLine& ResultsList::Add(const CommandResult& result, const CommandRecord* record,
                                   const ResultContext& context) {
    m_lines.push_back(MakeResultLine(result, record, context, m_clock()));
    return m_lines.back();
}

} // namespace ondara
