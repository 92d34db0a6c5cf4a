#pragma once

// The unitary traffic parameters dialog without its window: a private copy of one connection's
// generator block, the state of every control (enabled, checked, caption or text) and the OK
// button, changed by the user's actions in the order the dialog runs its rules. The dialog
// forwards each action here and shows the resulting table.

#include "common/prompt.h"
#include "main_program/core/context_image.h"
#include "main_program/parameters/unitary_controls.h"
#include "main_program/parameters/unitary_laws.h"
#include "main_program/parameters/unitary_rules.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondara {

// What the dialog needs to know of the system.
struct UnitaryEnvironment {
    // The system class of the start-up gate; this system behaves as class 7 (6 and up: DSCP is
    // not offered for SCTP and ICMP senders). Marking needs no rights here, so DSCP is otherwise
    // offered to every IPv4 destination.
    int osClass = 7;
    bool binaryUnits = false;
};

struct ControlState {
    bool enabled = true;
    bool checked = false;
    std::string text; // caption, or the text of a field
};

class UnitaryState final {
public:
    // image: where the record and the law tables live; cnx 0..15.
    UnitaryState(ContextImage& image, int cnx, bool senderSide, UnitaryEnvironment environment = {});

    // The opening: fills the controls from the record, then the OK rule, DSCP and TTL.
    void Open();

    // User actions, each followed by the rules it runs.
    void ClickSource(int generatorType); // 0 law, 1 packets generator, 2 file
    void ClickContentMode(int mode);
    void ClickSizeMode(int mode);
    void ClickDelayMode(int mode); // 4: law
    void ClickRtt(bool yes);
    void ToggleBitRate();
    void TogglePacketRate();
    void ClickDelayAdjusted(bool adjustDelay); // 1764 (true) or 1765 (false)
    void FieldChanged(UnitaryControl field, std::string_view text);
    UnitaryLeave FieldLeft(UnitaryControl field, std::string_view text, bool cancelling);
    // Combo choices by table index; -1 for none.
    void ChooseVolumeLaw(int index);
    void ChooseDelayLaw(int index);
    // Back from the law editor: its answer, then the combo is filled again from the table.
    void VolumeLawEditorClosed(bool accepted, int selection);
    void DelayLawEditorClosed(bool accepted, int selection);
    // Browse: the chosen path, nothing when cancelled.
    void Browsed(const std::optional<std::string>& path);
    std::string BrowseStartPath() const;

    // OK: the kb/s check first (its message, if any, comes back with the verdict and OK goes on),
    // then the file checks; on success the block is written into the record.
    struct OkResult {
        std::vector<PromptRequest> messages;
        bool accepted = false;
    };
    OkResult PressOk(std::string_view bitRateText);

    const ControlState& Control(UnitaryControl c) const { return m_controls[IndexOf(c)]; }
    bool OkEnabled() const { return m_okEnabled; }
    // The DSCP field shows red (its value is above 0x3F).
    bool DscpMarked() const { return m_dscpMarked; }
    const std::vector<LawChoice>& VolumeChoices() const { return m_volumeChoices; }
    const std::vector<LawChoice>& DelayChoices() const { return m_delayChoices; }
    // Table indexes of the combo selections (-1: none).
    int VolumeSelection() const;
    int DelaySelection() const;
    std::string WindowTitle() const;
    std::string BrowseTitle() const;
    const TrafficGeneratorParameters& Working() const { return m_working; }
    std::int32_t Protocol() const { return m_protocol; }
    bool SenderSide() const { return m_senderSide; }
    int Cnx() const { return m_cnx; }
    // The field options in force (the size minimum follows the RTT option).
    UnitaryFieldSpec FieldSpec(UnitaryControl field) const;

private:
    ControlState& At(UnitaryControl c) { return m_controls[IndexOf(c)]; }
    void Enable(UnitaryControl c, bool on) { At(c).enabled = on; }
    void Check(UnitaryControl c, bool on) { At(c).checked = on; }
    void Title(UnitaryControl c, std::string text) { At(c).text = std::move(text); }
    void FillField(UnitaryControl field, std::string text);

    void InitControls();
    void UpdateOkButton();
    void ApplyDscpAndTtl();
    void EnableDscp(bool on);
    void ApplyIpHeaderOptions(bool ipv6);
    void EnablePacketsGenerator(bool on);
    void EnableDataSize(bool on);
    void EnableInterPacketDelay(bool on);
    void EnableFileToSend(bool on);
    void EnableLawVolume(bool on);
    void EnablePacketRate(bool on);
    void EnableBitRate(bool on);
    void ApplyIcmpVariant();
    void ApplyBitRateOption();
    void ApplyPacketRateOption();
    void FillVolumeLaws();
    void FillDelayLaws();
    void ShowVolumeDescription();
    bool IcmpSender() const { return m_senderSide && m_protocol == kProtocolIcmp; }
    // The units of the law descriptions (core/units.h).
    std::uint32_t Units() const { return m_environment.binaryUnits ? 1 : 0; }

    ContextImage& m_image;
    CnxParameters& m_record;
    const int m_cnx;
    const bool m_senderSide;
    const UnitaryEnvironment m_environment;
    const std::int32_t m_protocol;
    TrafficGeneratorParameters m_working{};
    // The file name as typed: the block holds at most 259 bytes of it.
    std::string m_fileText;
    std::array<ControlState, kUnitaryControlCount> m_controls{};
    std::vector<LawChoice> m_volumeChoices;
    std::vector<LawChoice> m_delayChoices;
    bool m_okEnabled = false;
    bool m_dscpMarked = false;
};

} // namespace ondara
