/*
 * Holds the automatic-mode choices apart from the context image until Commit writes them. Open
 * must come first: it reads the stored indexes, lists the laws in use and checks each index
 * against its table. A selection is either the table index of a used law or -1, and every path
 * that changes one checks this again. The starting-time and volume halves mirror each other, so a
 * change to one usually belongs in the other.
 */
#include "main_program/parameters/automatic_state.h"

#include <string>

namespace ondara {

namespace {

// The decimal value of a digits-only text of at most five digits; nothing otherwise.
std::optional<int> PacketSizeOf(std::string_view text) {
    // The length limit also rules out overflow, as five digits reach 99999 at most. "1500" builds
    // up as 1, 15, 150, 1500; "00080" gives 80; an empty text, "-5" or "123456" gives nothing.
    if (text.empty() || text.size() > static_cast<std::size_t>(kAutomaticPacketSizeChars)) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

AutomaticState::AutomaticState(ContextImage& image, std::uint32_t usedUnit)
    : m_image(image), m_usedUnit(usedUnit) {}

void AutomaticState::Open() {
    const int startIndex = m_image.automaticStartLaw;
    const int volumeIndex = m_image.automaticVolumeLaw;
    FillStartLaws();
    // A stored index whose law is no longer in use becomes -1, which keeps OK disabled until a law
    // is chosen.
    m_startSelection = NamesUsedLaw(m_image.StartTimeLaws, startIndex) ? startIndex : -1;
    m_startDescription = ChosenLawDescription(m_image.StartTimeLaws, m_startSelection);
    FillVolumeLaws();
    m_volumeSelection = NamesUsedLaw(m_image.VolumeLaws, volumeIndex) ? volumeIndex : -1;
    m_volumeDescription = ChosenLawDescription(m_image.VolumeLaws, m_volumeSelection);
    PacketSizeChanged(std::to_string(m_image.automaticPacketSize));
}

void AutomaticState::FillStartLaws() {
    m_startChoices = ListUsedLaws(m_image.StartTimeLaws, kLawKindStartTime, m_usedUnit);
}

void AutomaticState::FillVolumeLaws() {
    m_volumeChoices = ListUsedLaws(m_image.VolumeLaws, kLawKindVolume, m_usedUnit);
}

void AutomaticState::ShowStart() {
    // -1 must not reach the table as an index, so only a real selection has its description
    // rebuilt.
    if (m_startSelection != -1) {
        RebuildLawDescription(m_image.StartTimeLaws[m_startSelection], kLawKindStartTime, m_usedUnit);
    }
    m_startDescription = ChosenLawDescription(m_image.StartTimeLaws, m_startSelection);
}

void AutomaticState::ShowVolume() {
    if (m_volumeSelection != -1) {
        RebuildLawDescription(m_image.VolumeLaws[m_volumeSelection], kLawKindVolume, m_usedUnit);
    }
    m_volumeDescription = ChosenLawDescription(m_image.VolumeLaws, m_volumeSelection);
}

void AutomaticState::ChooseStartLaw(int index) {
    m_startSelection = NamesUsedLaw(m_image.StartTimeLaws, index) ? index : -1;
    if (m_startSelection != -1) {
        ShowStart();
    }
}

void AutomaticState::ChooseVolumeLaw(int index) {
    m_volumeSelection = NamesUsedLaw(m_image.VolumeLaws, index) ? index : -1;
    if (m_volumeSelection != -1) {
        ShowVolume();
    }
}

void AutomaticState::StartLawEditorClosed(bool accepted, int selection) {
    // A cancelled editor, or an accepted one answering -1, keeps the earlier selection. With 3
    // selected and a cancel, 3 is tried again; if law 3 is no longer used, the result is -1.
    const int chosen = accepted && selection != -1 ? selection : m_startSelection;
    FillStartLaws();
    m_startSelection = NamesUsedLaw(m_image.StartTimeLaws, chosen) ? chosen : -1;
    ShowStart();
}

void AutomaticState::VolumeLawEditorClosed(bool accepted, int selection) {
    const int chosen = accepted && selection != -1 ? selection : m_volumeSelection;
    FillVolumeLaws();
    m_volumeSelection = NamesUsedLaw(m_image.VolumeLaws, chosen) ? chosen : -1;
    ShowVolume();
}

void AutomaticState::PacketSizeChanged(std::string_view text) {
    // The text is kept exactly as typed, even when it is no number, so that the window finds its
    // field unchanged.
    m_packetSizeText = std::string(text);
    m_packetSize = PacketSizeOf(text);
}

bool AutomaticState::OkEnabled() const {
    // The optional is tested before it is read. "0" and "70000" both parse, but fail the range
    // check.
    return m_startSelection != -1 && m_volumeSelection != -1 && m_packetSize &&
           *m_packetSize >= static_cast<int>(kAutomaticPacketSizeMin) &&
           *m_packetSize <= static_cast<int>(kAutomaticPacketSizeMax);
}

bool AutomaticState::Commit() {
    // Checking everything first means the image never receives only part of the three values.
    if (!OkEnabled()) {
        return false;
    }
    m_image.automaticStartLaw = m_startSelection;
    m_image.automaticVolumeLaw = m_volumeSelection;
    m_image.automaticPacketSize = *m_packetSize;
    return true;
}

} // namespace ondara
