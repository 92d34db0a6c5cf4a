/*
 * Defines the command and result records, the command codes and the mapping from a code to the
 * union arm that holds its parameters. ArmOfCode is the single place that decides this, and the
 * marshalling code picks its field tables by its answer. Padding is spelled out as named fields,
 * and the asserts at the end stop the build when a field moves. Whoever changes an arm must
 * therefore change the struct, its asserts and its table in command_marshal.cpp together.
 */
#pragma once

// The two records of the automation interface. Both programs exchange them over the wire and
// Automation stores a CommandMessage at the head of every scenario line, so each offset is fixed.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ondara {

// Stored records hold their integers in memory order, so a big-endian build would misread existing
// ones.
static_assert(std::endian::native == std::endian::little, "wire records are little-endian");

// The run tables in command_marshal.cpp repeat this as a literal 16, and the offsets of the fields
// behind each flag array depend on it.
inline constexpr int kCommandCnxCount = 16;

// Command codes: the Sender part uses 1-15, the Receiver part 17-31.
enum CommandCode : std::int32_t {
    kSenderEndRepeat = 1,
    kSenderLoadContext = 2,
    kSenderRegisterStatistics = 3,
    kSenderRepeat = 4,
    kSenderSelectColumns = 5,
    kSenderSelectInterface = 6,
    kSenderSpecificParameters = 7,
    kSenderSetAndStart = 8,
    kSenderEnableExport = 9,
    kSenderStopAll = 10,
    kSenderStopCnx = 11,
    kSenderDisableExport = 12,
    kSenderStopScenario = 13,
    kSenderWait = 14,
    kSenderLaunch = 15,
    // Receiver codes are not at a constant distance from the Sender's: Repeat is 4 and 20, but the
    // specific parameters are 7 and 24. Match them by name, not by adding 16.
    kReceiverEndRepeat = 17,
    kReceiverLoadContext = 18,
    kReceiverRegisterStatistics = 19,
    kReceiverRepeat = 20,
    kReceiverSelectColumns = 21,
    kReceiverSelectInterface = 22,
    kReceiverSetCnx = 23,
    kReceiverSpecificParameters = 24,
    kReceiverStart = 25,
    kReceiverEnableExport = 26,
    kReceiverStop = 27,
    kReceiverDisableExport = 28,
    kReceiverStopScenario = 29,
    kReceiverWait = 30,
    kReceiverLaunch = 31,
};

// Arms of the parameter union. Offsets in the comments are from the start of the message.
struct LoadContextParams {
    std::int32_t newContext; // +4; non-zero: reset the part to its defaults
    char path[255];          // +8
    // Rounds 4 + 255 bytes up to 260, a multiple of the struct's 4-byte alignment.
    std::uint8_t pad0;       // +263
};

// The 13 statistic flags, the same 0-12 index range as in SelectColumnsParams, take 52 bytes,
// which puts cnxFlags at 4 + 52 = 56.
struct RegisterStatisticsParams {
    std::int32_t statisticFlags[13];         // +4
    std::int32_t cnxFlags[kCommandCnxCount]; // +56
    char file[255];                          // +120
    // Makes 255 + 1 = 256 bytes, so that maxSizeMB falls on a multiple of 4.
    std::uint8_t pad0;                       // +375
    std::int32_t maxSizeMB;                  // +376
};

// 64 + 5 + 255 = 324 bytes is a multiple of 4, so no trailing padding is needed.
struct SelectInterfaceParams {
    std::int32_t cnxFlags[kCommandCnxCount]; // +4
    // Exactly the four letters of "IPv6" and a zero byte.
    char ipVersion[5];                       // +68; "IPv6" or anything else for IPv4
    char address[255];                       // +73
};

struct SpecificParams {
    std::int32_t refreshPeriod;   // +4
    std::int32_t averagingPeriod; // +8
};

// The protocol name runs on past its 3 bytes: "ICMP" ends with its zero byte in the first byte of
// the following field, so read it as a zero-ended text from `protocol` within the whole arm.
struct StartCnxParams {
    std::int32_t cnxFlags[kCommandCnxCount]; // +4
    char host[255];                          // +68
    std::uint8_t pad0;                       // +323
    std::int32_t port;                       // +324
    char protocol[3];                        // +328
    // A three-letter name has its zero byte here. "ICMP" has its P here and its zero byte at +332,
    // which is the low byte of volume, so the name and volume share that byte.
    std::uint8_t protocolEnd;                // +331
    std::int32_t volume;                     // +332
    std::int32_t duration;                   // +336
    std::int32_t packetSize;                 // +340
    std::int32_t interPacketDelay;           // +344
    std::int32_t meanThroughput;             // +348
    std::uint8_t dataSizeAdjustable;         // +352
    // Puts the 2-byte dscp on an even offset.
    std::uint8_t pad1;                       // +353
    std::int16_t dscp;                       // +354
    char unit[4];                            // +356
};

// The largest arm: 64 + 255 + 1 + 4 + 3 + 1 + 16 + 1 + 255 = 600 bytes, which leaves no spare room
// in the union.
struct SetCnxParams {
    std::int32_t cnxFlags[kCommandCnxCount]; // +4
    char peer[255];                          // +68
    std::uint8_t pad0;                       // +323
    std::int32_t port;                       // +324
    char protocol[3];                        // +328
    // Runs on as in StartCnxParams; here the zero byte of a four-letter name falls into dataSize.
    std::uint8_t protocolEnd;                // +331
    std::int32_t dataSize;                   // +332
    std::int32_t interPacketDelay;           // +336
    std::int32_t meanThroughput;             // +340
    std::int32_t mode;                       // +344
    std::uint8_t dataSizeAdjustable;         // +348
    // Ends exactly where the message ends: 349 + 255 = 604.
    char destinationFile[255];               // +349
};

struct StopCnxParams {
    std::int32_t cnxFlags[kCommandCnxCount]; // +4
};

// The date runs month, year, day, so positional initialisation has to follow that order. On the
// wire this arm looks just like SelectColumnsParams: seven 4-byte values.
struct WaitParams {
    std::int32_t kind;
    std::int32_t month;
    std::int32_t year;
    std::int32_t day;
    std::int32_t hour;
    std::int32_t minute;
    std::int32_t second;
};

struct RepeatParams {
    std::int32_t count;
};

struct SelectColumnsParams {
    std::int32_t columns[7]; // statistic index 0-12, or -1 for an empty column
};

// Holds chars only, so it has no alignment to round up to and stays at 255 bytes.
struct LaunchParams {
    char commandLine[255];
};

// Equals the size of SetCnxParams. An arm that outgrows it makes the union larger and fails the
// size assert below.
inline constexpr std::size_t kCommandParamsSize = 600;

// The arms overlay one another from the first byte, and code alone tells which one is meaningful.
// The marshalling code walks raw instead of the typed fields, which lets one loop serve each arm.
union CommandParams {
    LoadContextParams loadContext;
    RegisterStatisticsParams registerStatistics;
    SelectInterfaceParams selectInterface;
    SpecificParams specific;
    StartCnxParams startCnx;
    SetCnxParams setCnx;
    StopCnxParams stopCnx;
    WaitParams wait;
    RepeatParams repeat;
    SelectColumnsParams selectColumns;
    LaunchParams launch;
    std::int32_t value; // every other code
    std::uint8_t raw[kCommandParamsSize];
};

struct CommandMessage {
    std::int32_t code; // the union's discriminant
    CommandParams params;
};

// Made of chars only, so 3 + 512 = 515 bytes with no padding. A severity digit and its zero byte
// use two of the three bytes.
struct CommandResult {
    char severity[3]; // "0" success, "1" warning, "2" error
    char text[512];   // empty for success
};

// Which arm of the union a code selects.
enum class CommandArm {
    // Codes such as kSenderStopAll and kReceiverStart land here and still send the 4-byte value.
    kDefault,
    kLoadContext,
    kRegisterStatistics,
    kRepeat,
    kSelectColumns,
    kSelectInterface,
    kSpecific,
    kStartCnx,
    kSetCnx,
    kStopCnx,
    kWait,
    kLaunch,
};

// Gives an answer for any integer: 0, 16 and negative numbers fall to kDefault, so a code read
// from the wire has a definite layout. A new code with parameters needs a case here, and a new arm
// also needs a case in LayoutOf.
constexpr CommandArm ArmOfCode(std::int32_t code) {
    switch (code) {
    case kSenderLoadContext:
    case kReceiverLoadContext:
        return CommandArm::kLoadContext;
    case kSenderRegisterStatistics:
    case kReceiverRegisterStatistics:
        return CommandArm::kRegisterStatistics;
    case kSenderRepeat:
    case kReceiverRepeat:
        return CommandArm::kRepeat;
    case kSenderSelectColumns:
    case kReceiverSelectColumns:
        return CommandArm::kSelectColumns;
    case kSenderSelectInterface:
    case kReceiverSelectInterface:
        return CommandArm::kSelectInterface;
    case kSenderSpecificParameters:
    case kReceiverSpecificParameters:
        return CommandArm::kSpecific;
    case kSenderSetAndStart:
        return CommandArm::kStartCnx;
    case kReceiverSetCnx:
        return CommandArm::kSetCnx;
    // Has no Receiver twin: kReceiverStop carries no connection flags and takes the default arm.
    case kSenderStopCnx:
        return CommandArm::kStopCnx;
    case kSenderWait:
    case kReceiverWait:
        return CommandArm::kWait;
    case kSenderLaunch:
    case kReceiverLaunch:
        return CommandArm::kLaunch;
    default:
        return CommandArm::kDefault;
    }
}

// Trivial copying is what permits the memset in ReadCommandMessage and storing the record as
// bytes; standard layout makes the offsetof checks below well defined.
static_assert(std::is_trivially_copyable_v<CommandMessage> && std::is_standard_layout_v<CommandMessage>);
static_assert(std::is_trivially_copyable_v<CommandResult> && std::is_standard_layout_v<CommandResult>);

// 4 bytes of code plus the 600 of the union.
static_assert(sizeof(CommandMessage) == 604);
static_assert(offsetof(CommandMessage, code) == 0 && offsetof(CommandMessage, params) == 4);
static_assert(sizeof(CommandParams) == kCommandParamsSize);

static_assert(sizeof(CommandResult) == 515);
static_assert(offsetof(CommandResult, severity) == 0 && offsetof(CommandResult, text) == 3);

// Arm offsets, written as message offsets minus the 4 bytes of `code`.
static_assert(sizeof(LoadContextParams) == 260);
// For example, path is at +8 in the message, so at 8 - 4 = 4 within its struct.
static_assert(offsetof(LoadContextParams, newContext) == 4 - 4 &&
              offsetof(LoadContextParams, path) == 8 - 4 && offsetof(LoadContextParams, pad0) == 263 - 4);

static_assert(sizeof(RegisterStatisticsParams) == 376);
static_assert(offsetof(RegisterStatisticsParams, statisticFlags) == 4 - 4 &&
              offsetof(RegisterStatisticsParams, cnxFlags) == 56 - 4 &&
              offsetof(RegisterStatisticsParams, file) == 120 - 4 &&
              offsetof(RegisterStatisticsParams, pad0) == 375 - 4 &&
              offsetof(RegisterStatisticsParams, maxSizeMB) == 376 - 4);

static_assert(sizeof(SelectInterfaceParams) == 324);
static_assert(offsetof(SelectInterfaceParams, cnxFlags) == 4 - 4 &&
              offsetof(SelectInterfaceParams, ipVersion) == 68 - 4 &&
              offsetof(SelectInterfaceParams, address) == 73 - 4);

static_assert(sizeof(SpecificParams) == 8);
static_assert(offsetof(SpecificParams, refreshPeriod) == 4 - 4 &&
              offsetof(SpecificParams, averagingPeriod) == 8 - 4);

static_assert(sizeof(StartCnxParams) == 356);
static_assert(offsetof(StartCnxParams, cnxFlags) == 4 - 4 && offsetof(StartCnxParams, host) == 68 - 4 &&
              offsetof(StartCnxParams, pad0) == 323 - 4 && offsetof(StartCnxParams, port) == 324 - 4 &&
              offsetof(StartCnxParams, protocol) == 328 - 4 &&
              offsetof(StartCnxParams, protocolEnd) == 331 - 4 &&
              offsetof(StartCnxParams, volume) == 332 - 4 && offsetof(StartCnxParams, duration) == 336 - 4 &&
              offsetof(StartCnxParams, packetSize) == 340 - 4 &&
              offsetof(StartCnxParams, interPacketDelay) == 344 - 4 &&
              offsetof(StartCnxParams, meanThroughput) == 348 - 4 &&
              offsetof(StartCnxParams, dataSizeAdjustable) == 352 - 4 &&
              offsetof(StartCnxParams, pad1) == 353 - 4 && offsetof(StartCnxParams, dscp) == 354 - 4 &&
              offsetof(StartCnxParams, unit) == 356 - 4);

// Already a multiple of 4, so destinationFile needs no padding behind it.
static_assert(sizeof(SetCnxParams) == 600);
static_assert(offsetof(SetCnxParams, cnxFlags) == 4 - 4 && offsetof(SetCnxParams, peer) == 68 - 4 &&
              offsetof(SetCnxParams, pad0) == 323 - 4 && offsetof(SetCnxParams, port) == 324 - 4 &&
              offsetof(SetCnxParams, protocol) == 328 - 4 && offsetof(SetCnxParams, protocolEnd) == 331 - 4 &&
              offsetof(SetCnxParams, dataSize) == 332 - 4 &&
              offsetof(SetCnxParams, interPacketDelay) == 336 - 4 &&
              offsetof(SetCnxParams, meanThroughput) == 340 - 4 && offsetof(SetCnxParams, mode) == 344 - 4 &&
              offsetof(SetCnxParams, dataSizeAdjustable) == 348 - 4 &&
              offsetof(SetCnxParams, destinationFile) == 349 - 4);

static_assert(sizeof(StopCnxParams) == 64);
static_assert(sizeof(WaitParams) == 28 && offsetof(WaitParams, second) == 28 - 4);
static_assert(sizeof(RepeatParams) == 4);
static_assert(sizeof(SelectColumnsParams) == 28);
static_assert(sizeof(LaunchParams) == 255);

} // namespace ondara
