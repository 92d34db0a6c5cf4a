#pragma once

// The automatic-mode parameters dialog without its window: the starting-time law, the volume law
// and the packet size of every connection in automatic mode, edited on private choices and
// written to the image all at once by OK.

#include "common/widgets/color_ref.h"
#include "main_program/core/context_image.h"
#include "main_program/parameters/unitary_laws.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondara {

inline constexpr char kAutomaticWindowTitle[] = "Ondara V2 Vareveze - Traffic Generator Parameters for the "
                                                "Automatic Mode";

// The packet-size field: digits, 1 to 65,535, 5 characters.
inline constexpr float kAutomaticPacketSizeMin = 1.0f;
inline constexpr float kAutomaticPacketSizeMax = 65535.0f;
inline constexpr int kAutomaticPacketSizeChars = 5;

// Caption colours of the dialog.
inline constexpr ColorRef kAutomaticOuterGroupColour = MakeColorRef(128, 64, 64);
inline constexpr ColorRef kAutomaticGroupColour = MakeColorRef(0, 0, 128);

class AutomaticState final {
public:
    // Law descriptions are written in usedUnit (core/units.h).
    AutomaticState(ContextImage& image, std::uint32_t usedUnit);

    // Loads the three values and fills both combos (rewriting the listed laws' descriptions).
    void Open();

    // Combo choices by table index (-1: none): the description follows, the image keeps its
    // stored indexes until OK.
    void ChooseStartLaw(int index);
    void ChooseVolumeLaw(int index);
    // Back from the law editor: its answer decides the new selection, then the combo is filled
    // again from the table (which the editor may have saved).
    void StartLawEditorClosed(bool accepted, int selection);
    void VolumeLawEditorClosed(bool accepted, int selection);
    void PacketSizeChanged(std::string_view text);

    // OK needs a law in each combo and a packet size of 1 to 65,535.
    bool OkEnabled() const;
    // Writes the three values; false (nothing written) when OK is not allowed.
    bool Commit();

    const std::vector<LawChoice>& StartChoices() const { return m_startChoices; }
    const std::vector<LawChoice>& VolumeChoices() const { return m_volumeChoices; }
    int StartSelection() const { return m_startSelection; }
    int VolumeSelection() const { return m_volumeSelection; }
    const std::string& StartDescription() const { return m_startDescription; }
    const std::string& VolumeDescription() const { return m_volumeDescription; }
    const std::string& PacketSizeText() const { return m_packetSizeText; }

private:
    void FillStartLaws();
    void FillVolumeLaws();
    void ShowStart();
    void ShowVolume();

    ContextImage& m_image;
    const std::uint32_t m_usedUnit;
    std::vector<LawChoice> m_startChoices;
    std::vector<LawChoice> m_volumeChoices;
    int m_startSelection = -1;
    int m_volumeSelection = -1;
    std::string m_startDescription;
    std::string m_volumeDescription;
    std::string m_packetSizeText;
    std::optional<int> m_packetSize;
};

} // namespace ondara
