/*
 * Builds the default configuration: FillDefaultContext zeroes an image, writes each part and has
 * the law titles formatted in the given unit. InitDefaultContext does this to the live image, then
 * resets the run-time data and clears the file-receiving stop. ResetSideToDefaults changes one
 * part of a filled image in place, without the zeroing. Both ways share the record helpers, which
 * therefore write only part of a record and leave the rest to their callers.
 */
#include "main_program/core/default_context.h"

#include "common/text_field.h"
#include "main_program/core/context_services.h"
#include "main_program/core/formatting.h"
#include "main_program/core/runtime_reset.h"

#include <cstring>
#include <iterator>

namespace ondara {
namespace {

constexpr const char* kNoAddress = "NO_ADDRESS";
constexpr const char* kAnyAddress = "ANY_ADDRESS";
constexpr const char* kUndefinedInterface = "Undefined";
constexpr std::int32_t kDefaultPort = 2009;
constexpr std::int32_t kDefaultSourcePort = 1024;
constexpr std::int32_t kDefaultPacketSize = 1460;

// Both lists are shorter than the 13 places of the image; SetColumns fills up the remainder with
// zeros.
constexpr std::int32_t kSenderColumns[] = {0, 2, 3, 4, 6, 7, 11};
constexpr std::int32_t kReceiverColumns[] = {4, 6, 0, 2, 11};

// Has no type because FillLaws makes each entry uniform: p1 is the minimum and p2 the maximum.
struct DefaultLaw {
    const char* name;
    double p1;
    double p2;
};

// Four uniform laws per table; the other sixteen slots stay free.
constexpr DefaultLaw kStartTimeLaws[] = {
    {"Default", 20, 50},
    {"Close connection law", 100, 200},
    {"Far off connection law", 10000, 20000},
    {"Variable connection law", 1, 100000},
};
constexpr DefaultLaw kVolumeLaws[] = {
    {"Default", 10000, 2500000},
    {"Small volume", 5000000, 10000000},
    {"High volume", 110000000, 1050000000},
    {"Variable", 11000000, 950000000000.0},
};
constexpr DefaultLaw kDelayLaws[] = {
    {"Default", 0, 5},
    {"Close delay law", 10, 20},
    {"Far off delay law", 500, 1000},
    {"Variable delay law", 1, 1000},
};

// Reset fields are cleared whole, so a reset record holds no bytes of its old text.
template <std::size_t N> void SetText(char (&field)[N], const char* text) {
    // ContextModified also compares the bytes behind the terminator, so remains of an older text
    // there would count as a change.
    std::memset(field, 0, N);
    CopyText(field, text);
}

// Writes slots 0 to 3 and leaves 4 to 19 alone. It relies on the caller having zeroed the table,
// since an empty name is what marks a slot free.
void FillLaws(LawDefinition (&table)[kLawCount], const DefaultLaw (&laws)[4], LawKind kind,
              std::uint32_t usedUnit) {
    for (std::size_t i = 0; i < std::size(laws); ++i) {
        LawDefinition& law = table[i];
        CopyText(law.name, laws[i].name);
        law.parameters.type = kLawUniform;
        law.parameters.p1 = laws[i].p1;
        law.parameters.p2 = laws[i].p2;
        // Comes last because the law must already have its type and limits when the title is
        // formatted.
        FormatLawTitle(law, kind, usedUnit);
    }
}

template <std::size_t N>
void SetColumns(std::int32_t (&columns)[kStatisticCount], const std::int32_t (&values)[N]) {
    std::memset(columns, 0, sizeof columns);
    // Copies just the N given values, 28 of 52 bytes for the sender list. A list longer than
    // kStatisticCount would run past the array.
    std::memcpy(columns, values, sizeof values);
}

void ResetExport(ExportParameters& e) {
    std::memset(&e, 0, sizeof e);
    e.maxSizeMB = 10;
}

// Leaves useSourcePort, sourcePort and ipv6Destination as they are, so that a part reset keeps
// them. FillDefaultContext sets them itself.
void ResetSenderRecord(CnxParameters& c) {
    SetText(c.address, kNoAddress);
    c.ipVersion = kIpVersionEither;
    c.port = kDefaultPort;
    c.isReceiverRecord = 0;
    c.protocol = kProtocolTcp;
    // 0 means that the connection takes part.
    c.automaticParticipation = 0;
    SetText(c.interfaceText, kUndefinedInterface);
    c.multicastDestination = 0;
    c.broadcastDestination = 0;
    c.generator = DefaultGeneratorParameters();
}

// Doesn't touch the generator; each caller must supply one after this call.
void ResetReceiverRecord(CnxParameters& c) {
    SetText(c.address, kAnyAddress);
    c.port = kDefaultPort;
    c.isReceiverRecord = 1;
    c.protocol = kProtocolTcp;
    c.receiverMode = kReceiverAbsorber;
    c.ipVersion = kIpVersionEither;
    SetText(c.interfaceText, kUndefinedInterface);
    SetText(c.destinationFile, "");
    c.multicastDestination = 0;
    c.broadcastDestination = 0;
}

} // namespace

TrafficGeneratorParameters DefaultGeneratorParameters() {
    // The braces zero the whole record first, so fileName, legacyText and the pads need no lines
    // of their own.
    TrafficGeneratorParameters g{};
    g.generatorType = 1;
    g.volumeLaw = 0;
    g.packetCount = 0;
    g.contentMode = 0;
    g.contentFixed = 0x5A;
    g.contentRandomMin = 0x41;
    g.contentRandomMax = 0x7A;
    g.contentAlternate1 = 0x30;
    g.contentAlternate2 = 0x31;
    g.contentRampMin = 0x30;
    g.contentRampMax = 0x39;
    g.contentRampStep = 1;
    g.loopCount = 1;
    g.loopPause = 0;
    g.sizeMode = 0;
    g.sizeFixed = kDefaultPacketSize;
    g.sizeRandomMin = 128;
    g.sizeRandomMax = kDefaultPacketSize;
    g.sizeAlternate1 = 128;
    g.sizeAlternate2 = kDefaultPacketSize;
    g.sizeRampMin = 1;
    g.sizeRampMax = kDefaultPacketSize;
    g.sizeRampStep = 1;
    g.delayMode = 0;
    g.delayFixed = 0;
    g.delayRandomMin = 10;
    g.delayRandomMax = 500;
    g.delayAlternate1 = 10;
    g.delayAlternate2 = 100;
    g.delayRampMin = 10;
    g.delayRampMax = 200;
    g.delayRampStep = 10;
    g.delayLaw = 0;
    g.rttHeader = 0;
    g.dscp = 0;
    g.useBitRate = 0;
    // This rate and packetRate are only presets: both switches, useBitRate and usePacketRate,
    // start at 0.
    g.bitRate = 50;
    g.adjustDelay = 1;
    g.usePacketRate = 0;
    g.packetRate = 10;
    g.ttl = 0;
    return g;
}

void FillDefaultContext(ContextImage& image, std::uint32_t usedUnit) {
    // Also clears pads, reserved bytes and the free law slots, so two images filled with the same
    // unit start from identical bytes.
    std::memset(&image, 0, sizeof image);
    image.version = kContextVersion;
    image.refreshPeriod = 2;
    image.samplingPeriod = 5;
    image.autoCompleteEnabled = 1;
    image.receiveBufferSize = 65535;
    image.sendBufferSize = 65535;
    image.graphRefreshPeriod = 2;
    image.graphScale = 10;
    image.graphUserMinimum = 1;
    image.graphUserMaximum = 5;
    image.fileTransferPort = 2500;

    for (int n = 0; n < kCnxCount; ++n) {
        CnxParameters& s = image.SenderCnx[n];
        ResetSenderRecord(s);
        s.useSourcePort = 0;
        s.sourcePort = kDefaultSourcePort;
        s.ipv6Destination = 0;
    }
    SetColumns(image.SenderStatsColumns, kSenderColumns);

    for (int n = 0; n < kCnxCount; ++n) {
        CnxParameters& r = image.ReceiverCnx[n];
        ResetReceiverRecord(r);
        r.useSourcePort = 0;
        r.sourcePort = kDefaultSourcePort;
        // The sender loop has already run, so this copies the default traffic. Moving this loop
        // before it would copy a zeroed generator.
        r.generator = image.SenderCnx[n].generator;
        r.ipv6Destination = 0;
    }
    SetColumns(image.ReceiverStatsColumns, kReceiverColumns);

    FillLaws(image.StartTimeLaws, kStartTimeLaws, kLawKindStartTime, usedUnit);
    FillLaws(image.VolumeLaws, kVolumeLaws, kLawKindVolume, usedUnit);
    FillLaws(image.InterPacketDelayLaws, kDelayLaws, kLawKindDelay, usedUnit);

    image.automaticPacketSize = kDefaultPacketSize;
    image.unitaryMode = 1;
    image.tcpEchoWait = 500;
    image.udpEchoWait = 700;
    image.shaperWindow = 2;
    image.shaperMaxPacket = kDefaultPacketSize;
    image.graphShowsTx = 1;
    image.clearOnStop = 0;
    ResetExport(image.SenderExportParameters);
    ResetExport(image.ReceiverExportParameters);
}

void InitDefaultContext(ContextImage& live, std::uint32_t usedUnit, ContextServices& services,
                        const RunTimeResetFunction& reset) {
    FillDefaultContext(live, usedUnit);
    // Statistics, rings and histories; the receive side owns its running flag.
    reset(RunTimeReset::AllStatistics);
    services.ClearFileReceivingStop();
}

// Works on an image in use: laws, graph settings and the other part's records stay as they are.
void ResetSideToDefaults(ContextImage& image, bool senderSide) {
    if (senderSide) {
        for (CnxParameters& s : image.SenderCnx) {
            ResetSenderRecord(s);
        }
        ResetExport(image.SenderExportParameters);
        SetColumns(image.SenderStatsColumns, kSenderColumns);
        // Belongs to the sender half of the reset; the receiver half leaves it alone.
        image.clearOnStop = 0;
        return;
    }
    SetColumns(image.ReceiverStatsColumns, kReceiverColumns);
    for (CnxParameters& r : image.ReceiverCnx) {
        ResetReceiverRecord(r);
        // A reset part gets the default traffic, not whatever the sender part holds now.
        r.generator = DefaultGeneratorParameters();
    }
    ResetExport(image.ReceiverExportParameters);
}

} // namespace ondara
