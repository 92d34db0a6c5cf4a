/*
 * Declares plain fixed-width records that nest into one block of 60328 bytes: 16 sender and 16
 * receiver connections, three law tables, two export blocks and the scalar settings between them.
 * Named pad and reserved members take up the gaps that alignment would otherwise create, so
 * whole-image copies and compares meet no unnamed bytes. The asserts after the structs pin the
 * sizes and offsets, so an edit that moves a pinned field stops the build. They can't notice a
 * field that keeps its place but changes its meaning.
 */
#pragma once

// The main program's whole configuration. The layout is also the context file format (".ctx"):
// the live image is written raw, so every size and offset below is fixed and checked.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ondara {

// Numbers go out in memory order: version 0x20700000 is stored as the bytes 00 00 70 20, and a
// big-endian machine would read them back as another number.
static_assert(std::endian::native == std::endian::little, "context files and wire records are little-endian");

// FillDefaultContext stamps this into the first four bytes of an image.
inline constexpr std::uint32_t kContextVersion = 0x20700000;
// Sizes both connection arrays and the per-connection flag arrays. One more connection would add
// 1568 bytes to each record array and move nearly everything behind SenderCnx.
inline constexpr int kCnxCount = 16;
// Slots per law table, used or free: 20 * 144 = 2880 bytes for each of the three tables.
inline constexpr int kLawCount = 20;
// Sizes the export flags and the column lists. The three bytes of pad1 in ExportParameters depend
// on it: 13 + 3 = 16 keeps maxSizeMB on a four-byte boundary.
inline constexpr int kStatisticCount = 13;

// Records store these as plain int32, so a record can hold a number outside the list. Readers need
// a fallback, as LoadRowFromRecord has with its selection of -1.
enum Protocol : std::int32_t { kProtocolTcp = 0, kProtocolUdp = 1, kProtocolIcmp = 2, kProtocolSctp = 3 };
// The address checks ignore a record's choice when its protocol is SCTP and resolve as IPv4.
enum IpVersion : std::int32_t { kIpVersion4 = 0, kIpVersion6 = 1, kIpVersionEither = 2 };
// LoadRowFromRecord accepts a mode by testing the range from kReceiverAbsorber to
// kReceiverDisable, so the values must stay contiguous with these two at the ends.
enum ReceiverMode : std::int32_t {
    kReceiverAbsorber = 0,
    kReceiverAbsorberFile = 1,
    kReceiverEchoer = 2,
    kReceiverEchoerFile = 3,
    kReceiverGenerator = 4,
    kReceiverDisable = 5,
};
// Stored in LawParameters::type, where it decides how p1 and p2 are read. The built-in laws are
// all uniform.
enum LawType : std::int32_t { kLawUniform = 0, kLawExponential = 1, kLawPareto = 2, kLawGauss = 3 };
// Which law table a law belongs to; decides the unit of its values.
enum LawKind : int { kLawKindStartTime = 0, kLawKindVolume = 1, kLawKindDelay = 2 };

// Uniform: p1 minimum, p2 maximum. Exponential: p1 lambda. Pareto: p1 minimum, p2 shape.
// Gauss: p1 mean, p2 standard deviation.
struct LawParameters {
    std::int32_t type;
    // Puts p1 at offset 8, the boundary a double needs, without unnamed padding.
    std::uint8_t pad[4];
    // Both values are doubles because volumes outgrow 32 bits: the built-in "Variable" volume law
    // goes up to 950000000000.
    double p1;
    double p2;
};

// The two texts take 40 + 80 = 120 bytes, a multiple of 8, so the parameters follow without a gap
// and the record is 120 + 24 = 144 bytes.
struct LawDefinition {
    char name[40]; // empty name: free slot
    // Derived text: for the built-in laws FormatLawTitle is given the law, its kind and the unit.
    // It therefore depends on the unit in use when the image was filled.
    char description[80];
    LawParameters parameters;
};

using LawTable = LawDefinition[kLawCount];

// Content, size and delay follow one pattern: a mode selector, then separate fields for the values
// of each mode. Changing a mode therefore loses none of the values entered for the others.
struct TrafficGeneratorParameters {
    std::int32_t generatorType; // 0 law, 1 packets generator, 2 file
    std::int32_t volumeLaw;
    std::int32_t packetCount;
    std::int32_t contentMode; // 0 fixed, 1 random, 2 alternated, 3 increasing/decreasing
    std::int32_t contentFixed;
    std::int32_t contentRandomMin;
    std::int32_t contentRandomMax;
    std::int32_t contentAlternate1;
    std::int32_t contentAlternate2;
    std::int32_t contentRampMin;
    std::int32_t contentRampMax;
    std::int32_t contentRampStep;
    // Runs from offset 48 to 308, a multiple of 4, so loopCount needs no pad before it. Another
    // length might.
    char fileName[260];
    std::int32_t loopCount;
    std::int32_t loopPause;
    std::int32_t sizeMode; // 0 fixed, 1 random, 2 alternated, 3 increasing/decreasing
    std::int32_t sizeFixed;
    std::int32_t sizeRandomMin;
    std::int32_t sizeRandomMax;
    std::int32_t sizeAlternate1;
    std::int32_t sizeAlternate2;
    std::int32_t sizeRampMin;
    std::int32_t sizeRampMax;
    std::int32_t sizeRampStep;
    // Has one mode more than content and size: 4 takes the delay from a law, which is why delayLaw
    // closes this group.
    std::int32_t delayMode; // 0 fixed, 1 random, 2 alternated, 3 increasing/decreasing, 4 law
    std::int32_t delayFixed;
    std::int32_t delayRandomMin;
    std::int32_t delayRandomMax;
    std::int32_t delayAlternate1;
    std::int32_t delayAlternate2;
    std::int32_t delayRampMin;
    std::int32_t delayRampMax;
    std::int32_t delayRampStep;
    std::int32_t delayLaw;
    std::uint8_t rttHeader;
    // One flag byte and three pad bytes move from offset 392 to 396, where the next int32 may
    // start.
    std::uint8_t pad1[3];
    std::int32_t dscp;
    std::uint8_t useBitRate;
    std::uint8_t pad2[3];
    std::int32_t bitRate; // kb/s
    // Shares its four-byte group with usePacketRate, so two pad bytes are enough here: 408 + 1 + 1
    // + 2 = 412.
    std::uint8_t adjustDelay;
    std::uint8_t usePacketRate;
    std::uint8_t pad3[2];
    std::int32_t packetRate;
    std::int32_t ttl; // 0: system default
    // Its 260 bytes remain part of the format. Without them the record would shrink from 680 to
    // 420 bytes and the fields behind generator in CnxParameters would move.
    char legacyText[260];
};

// One record type serves both parts, so a sender record carries receiver fields such as
// receiverMode and the other way round. It has no member wider than four bytes, which lets the
// sender array start at offset 660, not a multiple of 8.
struct CnxParameters {
    // Holds 89 characters and the terminator. It may also hold the words NO_ADDRESS (sender) or
    // ANY_ADDRESS (receiver), which the address checks handle without resolving them.
    char address[90];
    // Ends at 90 + 502 = 592, a multiple of 4, so the odd-looking length also aligns ipVersion.
    char interfaceText[502];
    std::int32_t ipVersion;
    // Kept apart from the state of the address: the address checks neither read nor write it.
    std::uint8_t portInvalid;
    std::uint8_t pad1[3];
    std::int32_t port;
    std::int32_t protocol;
    char destinationFile[260];
    // The sense is inverted, so a zero-filled record takes part.
    std::int32_t automaticParticipation; // 0 on, 1 off
    std::int32_t receiverMode;
    TrafficGeneratorParameters generator;
    // ApplyKind doesn't write this flag; it records an IPv6 multicast address as
    // multicastDestination and ipv6Destination both set.
    std::uint8_t ipv6MulticastDestination;
    // Tells the two uses of the record apart; the reset helpers write 0 for a sender and 1 for a
    // receiver.
    std::uint8_t isReceiverRecord;
    std::uint8_t useSourcePort;
    std::uint8_t pad2;
    std::int32_t sourcePort;
    // Derived, not entered: ApplyKind sets this and the next two flags from the resolved address.
    std::uint8_t multicastDestination;
    std::uint8_t broadcastDestination;
    std::uint8_t ipv6Destination;
    std::uint8_t pad3;
};

// A block reset by ResetExport is all zero except for the size limit, so it counts as neither
// defined nor enabled.
struct ExportParameters {
    std::uint8_t defined;
    std::uint8_t anyConnection;
    std::uint8_t anyStatistic;
    std::uint8_t part; // 0 sender, 1 receiver
    char fileName[260];
    // One byte per connection, indexed like the connection arrays; it ends at 264 + 16 = 280,
    // where the statistics flags begin.
    std::uint8_t connections[kCnxCount];
    std::uint8_t statistics[kStatisticCount];
    std::uint8_t pad1[3];
    std::int32_t maxSizeMB;
    std::uint8_t enabled;
    std::uint8_t pad2[3];
};

// The doubles in the law tables give the image an alignment of 8, so its size must be a multiple
// of 8: 7541 * 8 = 60328. Pad and reserved bytes count in ContextModified, so code that fills an
// image must leave them in a defined state, as FillDefaultContext does by zeroing it first.
struct ContextImage {
    std::uint32_t version;
    std::uint8_t autoCompleteEnabled;
    std::uint8_t pad1[3];
    std::int32_t refreshPeriod;
    std::int32_t samplingPeriod;
    std::int32_t receiveBufferSize;
    std::int32_t sendBufferSize;
    std::int32_t fileTransferPort;
    char remoteFileName[260];
    char localFileName[260];
    // The 92 bytes end at 548 + 92 = 640, so remoteHostIsIPv6 is aligned without a pad.
    char remoteHost[92];
    std::int32_t remoteHostIsIPv6;
    std::int32_t graphRefreshPeriod;
    std::int32_t graphScale; // Mb/s; -1 user-defined
    std::int32_t graphUserMinimum;
    std::int32_t graphUserMaximum;
    // Takes 16 * 1568 = 25088 bytes and ends at 660 + 25088 = 25748.
    CnxParameters SenderCnx[kCnxCount];
    // Law tables must start at a multiple of 8. 25748 isn't one, and these four bytes lead to
    // 25752.
    std::uint8_t reserved1[4];
    LawDefinition StartTimeLaws[kLawCount];
    LawDefinition VolumeLaws[kLawCount];
    std::int32_t automaticVolumeLaw;
    std::int32_t automaticStartLaw;
    std::int32_t automaticPacketSize;
    std::uint8_t automaticRunning;
    std::uint8_t pad2[3];
    // Starts at 31528, again a multiple of 8, because three int32 values, one flag and three pad
    // bytes fill 16 bytes after VolumeLaws.
    LawDefinition InterPacketDelayLaws[kLawCount];
    std::uint8_t unitaryMode;
    std::uint8_t pad3[3];
    CnxParameters ReceiverCnx[kCnxCount];
    std::int32_t tcpEchoWait;
    std::int32_t udpEchoWait;
    std::int32_t shaperWindow;
    std::int32_t shaperMaxPacket;
    // Three byte arrays lie back to back, 59516 + 3 * 16 = 59564; a change of kCnxCount moves
    // everything after them.
    std::uint8_t graphCnxBoth[kCnxCount];
    std::uint8_t graphCnxSender[kCnxCount];
    std::uint8_t graphCnxReceiver[kCnxCount];
    std::uint8_t graphLegacyFlag;
    std::uint8_t pad4[3];
    std::int32_t graphView; // 0 Sender+Receiver, 1 Sender, 2 Receiver
    std::uint8_t graphShowsTx;
    std::uint8_t graphShowsSum;
    // The legacy members hold their place in the format, so that clearOnStop stays at 59610.
    std::uint8_t graphLegacyCnxA[kCnxCount];
    std::uint8_t graphLegacyCnxB[kCnxCount];
    std::uint8_t graphLegacyBytes[4];
    std::uint8_t clearOnStop;
    std::uint8_t pad5;
    ExportParameters SenderExportParameters;
    ExportParameters ReceiverExportParameters;
    // SetColumns writes the default list at the front and zeros behind it: seven entries and six
    // zeros for the sender, five and eight for the receiver.
    std::int32_t SenderStatsColumns[kStatisticCount];
    std::int32_t ReceiverStatsColumns[kStatisticCount];
    // Brings the end from 60324 to 60328, the multiple of 8 that the alignment requires, with
    // named bytes.
    std::uint8_t reserved2[4];
};

// Records are copied whole between dialogs, files and messages.
static_assert(std::is_trivially_copyable_v<ContextImage> && std::is_standard_layout_v<ContextImage>);

static_assert(sizeof(LawParameters) == 24);
// Offsets are checked besides sizes because swapping two fields of equal size would leave sizeof
// unchanged.
static_assert(offsetof(LawParameters, type) == 0 && offsetof(LawParameters, p1) == 8 &&
              offsetof(LawParameters, p2) == 16);
static_assert(sizeof(LawDefinition) == 144);
static_assert(offsetof(LawDefinition, name) == 0 && offsetof(LawDefinition, description) == 40 &&
              offsetof(LawDefinition, parameters) == 120);
static_assert(sizeof(LawTable) == 2880);

static_assert(sizeof(TrafficGeneratorParameters) == 680);
static_assert(offsetof(TrafficGeneratorParameters, generatorType) == 0);
static_assert(offsetof(TrafficGeneratorParameters, volumeLaw) == 4);
static_assert(offsetof(TrafficGeneratorParameters, packetCount) == 8);
static_assert(offsetof(TrafficGeneratorParameters, contentMode) == 12);
static_assert(offsetof(TrafficGeneratorParameters, contentFixed) == 16);
static_assert(offsetof(TrafficGeneratorParameters, contentRandomMin) == 20);
static_assert(offsetof(TrafficGeneratorParameters, contentRandomMax) == 24);
static_assert(offsetof(TrafficGeneratorParameters, contentAlternate1) == 28);
static_assert(offsetof(TrafficGeneratorParameters, contentAlternate2) == 32);
static_assert(offsetof(TrafficGeneratorParameters, contentRampMin) == 36);
static_assert(offsetof(TrafficGeneratorParameters, contentRampMax) == 40);
static_assert(offsetof(TrafficGeneratorParameters, contentRampStep) == 44);
static_assert(offsetof(TrafficGeneratorParameters, fileName) == 48);
static_assert(offsetof(TrafficGeneratorParameters, loopCount) == 308);
static_assert(offsetof(TrafficGeneratorParameters, loopPause) == 312);
static_assert(offsetof(TrafficGeneratorParameters, sizeMode) == 316);
static_assert(offsetof(TrafficGeneratorParameters, sizeFixed) == 320);
static_assert(offsetof(TrafficGeneratorParameters, sizeRandomMin) == 324);
static_assert(offsetof(TrafficGeneratorParameters, sizeRandomMax) == 328);
static_assert(offsetof(TrafficGeneratorParameters, sizeAlternate1) == 332);
static_assert(offsetof(TrafficGeneratorParameters, sizeAlternate2) == 336);
static_assert(offsetof(TrafficGeneratorParameters, sizeRampMin) == 340);
static_assert(offsetof(TrafficGeneratorParameters, sizeRampMax) == 344);
static_assert(offsetof(TrafficGeneratorParameters, sizeRampStep) == 348);
static_assert(offsetof(TrafficGeneratorParameters, delayMode) == 352);
static_assert(offsetof(TrafficGeneratorParameters, delayFixed) == 356);
static_assert(offsetof(TrafficGeneratorParameters, delayRandomMin) == 360);
static_assert(offsetof(TrafficGeneratorParameters, delayRandomMax) == 364);
static_assert(offsetof(TrafficGeneratorParameters, delayAlternate1) == 368);
static_assert(offsetof(TrafficGeneratorParameters, delayAlternate2) == 372);
static_assert(offsetof(TrafficGeneratorParameters, delayRampMin) == 376);
static_assert(offsetof(TrafficGeneratorParameters, delayRampMax) == 380);
static_assert(offsetof(TrafficGeneratorParameters, delayRampStep) == 384);
static_assert(offsetof(TrafficGeneratorParameters, delayLaw) == 388);
static_assert(offsetof(TrafficGeneratorParameters, rttHeader) == 392);
static_assert(offsetof(TrafficGeneratorParameters, dscp) == 396);
static_assert(offsetof(TrafficGeneratorParameters, useBitRate) == 400);
static_assert(offsetof(TrafficGeneratorParameters, bitRate) == 404);
static_assert(offsetof(TrafficGeneratorParameters, adjustDelay) == 408);
static_assert(offsetof(TrafficGeneratorParameters, usePacketRate) == 409);
static_assert(offsetof(TrafficGeneratorParameters, packetRate) == 412);
static_assert(offsetof(TrafficGeneratorParameters, ttl) == 416);
static_assert(offsetof(TrafficGeneratorParameters, legacyText) == 420);

// A changed size here moves the image by 16 times the difference for each of its two connection
// arrays, so the offsets below would fail as well.
static_assert(sizeof(CnxParameters) == 1568);
static_assert(offsetof(CnxParameters, address) == 0);
static_assert(offsetof(CnxParameters, interfaceText) == 90);
static_assert(offsetof(CnxParameters, ipVersion) == 592);
static_assert(offsetof(CnxParameters, portInvalid) == 596);
static_assert(offsetof(CnxParameters, port) == 600);
static_assert(offsetof(CnxParameters, protocol) == 604);
static_assert(offsetof(CnxParameters, destinationFile) == 608);
static_assert(offsetof(CnxParameters, automaticParticipation) == 868);
static_assert(offsetof(CnxParameters, receiverMode) == 872);
static_assert(offsetof(CnxParameters, generator) == 876);
static_assert(offsetof(CnxParameters, ipv6MulticastDestination) == 1556);
static_assert(offsetof(CnxParameters, isReceiverRecord) == 1557);
static_assert(offsetof(CnxParameters, useSourcePort) == 1558);
static_assert(offsetof(CnxParameters, sourcePort) == 1560);
static_assert(offsetof(CnxParameters, multicastDestination) == 1564);
static_assert(offsetof(CnxParameters, broadcastDestination) == 1565);
static_assert(offsetof(CnxParameters, ipv6Destination) == 1566);

static_assert(sizeof(ExportParameters) == 304);
static_assert(offsetof(ExportParameters, defined) == 0);
static_assert(offsetof(ExportParameters, anyConnection) == 1);
static_assert(offsetof(ExportParameters, anyStatistic) == 2);
static_assert(offsetof(ExportParameters, part) == 3);
static_assert(offsetof(ExportParameters, fileName) == 4);
static_assert(offsetof(ExportParameters, connections) == 264);
static_assert(offsetof(ExportParameters, statistics) == 280);
static_assert(offsetof(ExportParameters, maxSizeMB) == 296);
static_assert(offsetof(ExportParameters, enabled) == 300);

// The total equals the bytes of a raw image. When a field is added, it has to come out of a pad or
// reserved member for this number and the later offsets to hold.
static_assert(sizeof(ContextImage) == 60328);
static_assert(offsetof(ContextImage, version) == 0);
static_assert(offsetof(ContextImage, autoCompleteEnabled) == 4);
static_assert(offsetof(ContextImage, refreshPeriod) == 8);
static_assert(offsetof(ContextImage, samplingPeriod) == 12);
static_assert(offsetof(ContextImage, receiveBufferSize) == 16);
static_assert(offsetof(ContextImage, sendBufferSize) == 20);
static_assert(offsetof(ContextImage, fileTransferPort) == 24);
static_assert(offsetof(ContextImage, remoteFileName) == 28);
static_assert(offsetof(ContextImage, localFileName) == 288);
static_assert(offsetof(ContextImage, remoteHost) == 548);
static_assert(offsetof(ContextImage, remoteHostIsIPv6) == 640);
static_assert(offsetof(ContextImage, graphRefreshPeriod) == 644);
static_assert(offsetof(ContextImage, graphScale) == 648);
static_assert(offsetof(ContextImage, graphUserMinimum) == 652);
static_assert(offsetof(ContextImage, graphUserMaximum) == 656);
static_assert(offsetof(ContextImage, SenderCnx) == 660);
static_assert(offsetof(ContextImage, reserved1) == 25748);
static_assert(offsetof(ContextImage, StartTimeLaws) == 25752);
static_assert(offsetof(ContextImage, VolumeLaws) == 28632);
static_assert(offsetof(ContextImage, automaticVolumeLaw) == 31512);
static_assert(offsetof(ContextImage, automaticStartLaw) == 31516);
static_assert(offsetof(ContextImage, automaticPacketSize) == 31520);
static_assert(offsetof(ContextImage, automaticRunning) == 31524);
static_assert(offsetof(ContextImage, InterPacketDelayLaws) == 31528);
static_assert(offsetof(ContextImage, unitaryMode) == 34408);
static_assert(offsetof(ContextImage, ReceiverCnx) == 34412);
static_assert(offsetof(ContextImage, tcpEchoWait) == 59500);
static_assert(offsetof(ContextImage, udpEchoWait) == 59504);
static_assert(offsetof(ContextImage, shaperWindow) == 59508);
static_assert(offsetof(ContextImage, shaperMaxPacket) == 59512);
static_assert(offsetof(ContextImage, graphCnxBoth) == 59516);
static_assert(offsetof(ContextImage, graphCnxSender) == 59532);
static_assert(offsetof(ContextImage, graphCnxReceiver) == 59548);
static_assert(offsetof(ContextImage, graphLegacyFlag) == 59564);
static_assert(offsetof(ContextImage, graphView) == 59568);
static_assert(offsetof(ContextImage, graphShowsTx) == 59572);
static_assert(offsetof(ContextImage, graphShowsSum) == 59573);
static_assert(offsetof(ContextImage, graphLegacyCnxA) == 59574);
static_assert(offsetof(ContextImage, graphLegacyCnxB) == 59590);
static_assert(offsetof(ContextImage, graphLegacyBytes) == 59606);
static_assert(offsetof(ContextImage, clearOnStop) == 59610);
static_assert(offsetof(ContextImage, SenderExportParameters) == 59612);
static_assert(offsetof(ContextImage, ReceiverExportParameters) == 59916);
static_assert(offsetof(ContextImage, SenderStatsColumns) == 60220);
static_assert(offsetof(ContextImage, ReceiverStatsColumns) == 60272);
static_assert(offsetof(ContextImage, reserved2) == 60324);

} // namespace ondara
