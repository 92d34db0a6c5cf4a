/*
 * Converts the general parameters between the context image and the dialog's texts, and checks and
 * stores them on OK. The commit works in two passes: first all six texts are parsed and checked
 * against kSpecs, and after that the image, the profile and usedUnit are written. A refused value
 * therefore leaves all three as they were.
 */
#include "main_program/main_window/general_parameters_rules.h"

#include "common/program_names.h"
#include "common/prompt.h"
#include "common/trace.h"
#include "main_program/core/settings.h"
#include "main_program/core/units.h"
#include "main_program/resources/strings.h"

#include <atomic>

namespace ondara {

namespace {

// The row order matters twice: the commit checks the rows from top to bottom, and the dialog
// fetches them by position. Each row holds the field, label, minimum, maximum, length limit and
// message id; the length limit is the digit count of the maximum, such as 4 for 9999.
constexpr std::array<GeneralFieldSpec, kGeneralFieldCount> kSpecs = {{
    {GeneralField::RefreshPeriod, "Refresh Time (1 to 60 seconds)", 1, 60, 2, kStringRefreshRange},
    {GeneralField::SamplingPeriod, "Throughput Sampling Period (1 to 60 seconds)", 1, 60, 2,
     kStringSamplingRange},
    {GeneralField::TcpEchoWait, "Timeout for TCP Packets echoed (1 to 9,999 ms)", 1, 9999, 4,
     kStringTcpTimeoutRange},
    {GeneralField::UdpEchoWait, "Timeout for UDP Packets echoed (1 to 9,999 ms)", 1, 9999, 4,
     kStringUdpTimeoutRange},
    {GeneralField::ReceiveBuffer, "Receive Buffer Size (1,024 to 65,535 bytes)", 1024, 65535, 5,
     kStringReceiveBufferRange},
    {GeneralField::SendBuffer, "Transmit Buffer Size (1,024 to 65,535 bytes)", 1024, 65535, 5,
     kStringSendBufferRange},
}};

std::size_t Index(GeneralField field) {
    return static_cast<std::size_t>(field);
}

} // namespace

const std::array<GeneralFieldSpec, kGeneralFieldCount>& GeneralFieldSpecs() {
    return kSpecs;
}

// The values are turned into text as they are, without a range check, so a value out of range is
// shown and then refused at OK. Any usedUnit other than 0 counts as binary.
GeneralValues LoadGeneralValues(const ContextImage& image, std::uint32_t usedUnit) {
    GeneralValues v;
    v.texts[Index(GeneralField::RefreshPeriod)] = std::to_string(image.refreshPeriod);
    v.texts[Index(GeneralField::SamplingPeriod)] = std::to_string(image.samplingPeriod);
    v.texts[Index(GeneralField::TcpEchoWait)] = std::to_string(image.tcpEchoWait);
    v.texts[Index(GeneralField::UdpEchoWait)] = std::to_string(image.udpEchoWait);
    v.texts[Index(GeneralField::ReceiveBuffer)] = std::to_string(image.receiveBufferSize);
    v.texts[Index(GeneralField::SendBuffer)] = std::to_string(image.sendBufferSize);
    v.binaryUnits = usedUnit != 0;
    return v;
}

// Builds the number digit by digit: "1460" goes through 1, 14, 146 and 1460. A sign, a space or a
// letter gives nullopt. An empty text gives 0, which lies below the minimum of every spec, so the
// commit refuses it too.
std::optional<std::int64_t> GeneralFieldValue(std::string_view text) {
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // Stopping here keeps the 64-bit sum from overflowing however long the text is. The value
        // before the last step was at most 0x7FFFFFFF, so ten times that plus 9 still fits.
        if (value > 0x7FFFFFFF) {
            return value; // out of every range; no need to read further
        }
    }
    return value;
}

GeneralOkOutcome CommitGeneralParameters(ContextImage& image, std::atomic<std::uint32_t>& usedUnit,
                                         const std::array<std::string, kGeneralFieldCount>& texts,
                                         bool binaryUnits, bool receiverReceiving,
                                         platform::SettingsStore& profile) {
    // The checked numbers are gathered here first, so that nothing is stored before the last field
    // has passed.
    std::array<std::int32_t, kGeneralFieldCount> values{};
    for (const GeneralFieldSpec& spec : kSpecs) {
        const std::optional<std::int64_t> value = GeneralFieldValue(texts[Index(spec.field)]);
        // Both limits are allowed values: a refresh time of 1 or 60 passes, 0 or 61 does not. The
        // narrowing cast below relies on this check.
        if (!value || *value < spec.minimum || *value > spec.maximum) {
            CurrentPrompt().Show(
                {kProductTitle, LoadString(spec.messageId), PromptIcon::Error, PromptButtons::Ok});
            return {false, spec.field};
        }
        values[Index(spec.field)] = static_cast<std::int32_t>(*value);
    }

    // Other threads read these fields (the engine's sampling copy, connection starts on RPC
    // threads): each is stored as one aligned word.
    const std::int32_t rcvBuf = values[Index(GeneralField::ReceiveBuffer)];
    const std::int32_t sndBuf = values[Index(GeneralField::SendBuffer)];
    // Both sizes are stored when one differs. Without a change nothing is written and the restart
    // message does not appear, even while the receiver is receiving.
    if (rcvBuf != image.receiveBufferSize || sndBuf != image.sendBufferSize) {
        std::atomic_ref(image.receiveBufferSize).store(rcvBuf);
        std::atomic_ref(image.sendBufferSize).store(sndBuf);
        if (receiverReceiving) {
            CurrentPrompt().Show({kProductTitle, LoadString(kStringRestartReceiver), PromptIcon::Information,
                                  PromptButtons::Ok});
        }
    }

    const std::int32_t refresh = values[Index(GeneralField::RefreshPeriod)];
    const std::int32_t sampling = values[Index(GeneralField::SamplingPeriod)];
    const std::int32_t tcpWait = values[Index(GeneralField::TcpEchoWait)];
    const std::int32_t udpWait = values[Index(GeneralField::UdpEchoWait)];
    // The four periods are handled as one set, apart from the buffers, because a change here needs
    // no message.
    if (refresh != image.refreshPeriod || sampling != image.samplingPeriod || tcpWait != image.tcpEchoWait ||
        udpWait != image.udpEchoWait) {
        std::atomic_ref(image.refreshPeriod).store(refresh);
        std::atomic_ref(image.samplingPeriod).store(sampling);
        std::atomic_ref(image.tcpEchoWait).store(tcpWait);
        std::atomic_ref(image.udpEchoWait).store(udpWait);
    }

    const std::uint32_t unit = binaryUnits ? 1 : 0;
    // A failed write is traced and does not stop the commit: the running program still switches
    // its units and OK still succeeds.
    if (!profile.WriteDword(kSettingsSection, "UsedUnit", unit)) {
        Trace(kTraceGeneral, "Ondr:UsedUnit %u not saved", unit);
    }
    // The unit names are two constant tables; switching selects the other one, so a formatter
    // running on another thread never reads a half-rewritten name.
    usedUnit.store(unit);
    return {true, std::nullopt};
}

} // namespace ondara
