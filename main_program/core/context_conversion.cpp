/*
 * Turns a context file of one of five older layouts into the current ContextImage. Tables give
 * each field's byte offset per layout, so most of the conversion is data. ConvertOldContext finds
 * the layout by the version word at offset 0, fills an image with defaults and has ApplyFields
 * copy over it what that layout holds: general fields, then sender and receiver records;
 * ConvertExport adds the export blocks. Fixed-size reads carry no check of their own: they rely on
 * the compile-time check of the tables and on the exact file size check.
 */
#include "main_program/core/context_conversion.h"

#include "common/text_field.h"
#include "common/trace.h"
#include "main_program/core/address.h"
#include "main_program/core/default_context.h"

#include <algorithm>
#include <cstring>

namespace ondara {
namespace {

// Old layouts, in release order; the column index of every offset table below.
enum OldLayout { kV2012, kV210, kV22, kV23, kV245, kOldLayoutCount };

constexpr std::int32_t kAbsent = -1; // the field is not in that layout: it keeps its default

// The kind drives two places that must agree: OldSize, which tells the compile-time check how many
// bytes are read, and ApplyField, which reads them.
enum class Kind {
    Bytes,        // copied as they stand: integers keep their width, law tables, flag arrays
    Text,         // up to the terminator, never beyond the current field
    IPv4Text,     // a u32 IPv4 address written as dotted text
    SenderIPv4,   // a u32 IPv4 address; 0 keeps "NO_ADDRESS"
    ReceiverIPv4, // two u32 addresses and the index of the one in use
    OldGenerator, // the 676-byte generator block of the first layouts
    CurrentGenerator,
};

// One table row: where a field stands now and where it stood in each old layout. Columns left out
// of the old list become 0, not kAbsent, so a table that lists a single column may only be read
// with column 0.
struct Field {
    std::size_t offset; // in the current record
    std::size_t size;   // of the current field
    Kind kind;
    std::int32_t old[kOldLayoutCount];
};

constexpr std::size_t kOldGeneratorSize = 676;

// Bytes a field reads from the old file, for the bounds checks below.
constexpr std::size_t OldSize(const Field& f) {
    switch (f.kind) {
    case Kind::IPv4Text:
    case Kind::SenderIPv4:
        return 4;
    // Two 4-byte addresses and a 4-byte index.
    case Kind::ReceiverIPv4:
        return 12;
    case Kind::OldGenerator:
        return kOldGeneratorSize;
    // Texts are counted at their full current size, although the copy stops at the terminator.
    default:
        return f.size;
    }
}

// The braced offset list contains commas, which the preprocessor takes as argument separators; it
// therefore arrives as __VA_ARGS__ and is put back together here.
#define FIELD(member, kind, ...)                                                                             \
    Field {                                                                                                  \
        offsetof(ContextImage, member), sizeof(ContextImage::member), kind, __VA_ARGS__                      \
    }
// For members that have grown: only the given number of bytes is copied, and the elements behind
// them keep their defaults.
#define FIELD_PART(member, bytes, kind, ...)                                                                 \
    Field {                                                                                                  \
        offsetof(ContextImage, member), bytes, kind, __VA_ARGS__                                             \
    }

// General fields: offset of each current field in v2.0.12, v2.1.0, v2.2, v2.3 and v2.4/2.5.
// The version word, and everything marked absent, keep the defaults.
constexpr Field kGeneralFields[] = {
    FIELD(autoCompleteEnabled, Kind::Bytes, {kAbsent, kAbsent, 6, 6, 4}),
    FIELD(refreshPeriod, Kind::Bytes, {4, 8, 8, 8, 8}),
    FIELD(samplingPeriod, Kind::Bytes, {8, 12, 12, 12, 12}),
    FIELD(receiveBufferSize, Kind::Bytes, {20, 24, 24, 20, 16}),
    FIELD(sendBufferSize, Kind::Bytes, {24, 28, 28, 24, 20}),
    FIELD(fileTransferPort, Kind::Bytes, {32, 36, 36, 32, 24}),
    FIELD(remoteFileName, Kind::Text, {36, 40, 40, 36, 28}),
    FIELD(localFileName, Kind::Text, {296, 300, 300, 296, 288}),
    FIELD(remoteHost, Kind::IPv4Text, {556, kAbsent, kAbsent, kAbsent, kAbsent}),
    FIELD(remoteHost, Kind::Text, {kAbsent, 560, 560, 556, 548}),
    FIELD(graphRefreshPeriod, Kind::Bytes, {1088, 660, 660, 656, 644}),
    FIELD(graphScale, Kind::Bytes, {1092, 664, 664, 660, 648}),
    FIELD(graphUserMaximum, Kind::Bytes, {1096, 668, 668, 664, 652}),
    FIELD(StartTimeLaws, Kind::Bytes, {16464, 36512, 36512, 36640, 25744}),
    FIELD(VolumeLaws, Kind::Bytes, {19344, 39392, 39392, 39520, 28624}),
    FIELD(automaticVolumeLaw, Kind::Bytes, {22224, 42272, 42272, 42400, 31504}),
    FIELD(automaticStartLaw, Kind::Bytes, {22228, 42276, 42276, 42404, 31508}),
    FIELD(automaticPacketSize, Kind::Bytes, {22232, 42280, 42280, 42408, 31512}),
    FIELD(automaticRunning, Kind::Bytes, {22236, 42284, 42284, 42412, 31516}),
    FIELD(InterPacketDelayLaws, Kind::Bytes, {22240, 42288, 42288, 42416, 31520}),
    FIELD(unitaryMode, Kind::Bytes, {25124, 45172, 45172, 45300, 34400}),
    FIELD(tcpEchoWait, Kind::Bytes, {40488, 81016, 81016, 81272, 59492}),
    FIELD(udpEchoWait, Kind::Bytes, {40492, 81020, 81020, 81276, 59496}),
    FIELD(shaperWindow, Kind::Bytes, {40496, 81024, 81024, 81280, 59500}),
    FIELD(shaperMaxPacket, Kind::Bytes, {40500, 81028, 81028, 81284, 59504}),
    FIELD(graphCnxBoth, Kind::Bytes, {40504, 81032, 81032, 81288, 59508}),
    FIELD(graphCnxSender, Kind::Bytes, {40520, 81048, 81048, 81304, 59524}),
    FIELD(graphCnxReceiver, Kind::Bytes, {40536, 81064, 81064, 81320, 59540}),
    FIELD(graphLegacyFlag, Kind::Bytes, {40552, 81080, 81080, 81336, 59556}),
    FIELD(graphView, Kind::Bytes, {40556, 81084, 81084, 81340, 59560}),
    FIELD(graphShowsTx, Kind::Bytes, {40560, 81088, 81088, 81344, 59564}),
    FIELD(graphShowsSum, Kind::Bytes, {40561, 81089, 81089, 81345, 59565}),
    FIELD(graphLegacyCnxA, Kind::Bytes, {40562, 81090, 81090, 81346, 59566}),
    FIELD(graphLegacyCnxB, Kind::Bytes, {40578, 81106, 81106, 81362, 59582}),
    FIELD(graphLegacyBytes, Kind::Bytes, {40594, 81122, 81122, 81378, 59598}),
    FIELD(clearOnStop, Kind::Bytes, {kAbsent, kAbsent, kAbsent, 81382, 59602}),
    // The old layouts kept 7 sender and 5 receiver columns.
    FIELD_PART(SenderStatsColumns, 7 * sizeof(std::int32_t), Kind::Bytes,
               {kAbsent, kAbsent, kAbsent, 81992, 60212}),
    FIELD_PART(ReceiverStatsColumns, 5 * sizeof(std::int32_t), Kind::Bytes,
               {kAbsent, kAbsent, kAbsent, 82044, 60264}),
};

#undef FIELD
#undef FIELD_PART

// Like FIELD, but offsets count from the start of a connection record, on both the current and the
// old side.
#define CNX(member, kind, ...)                                                                               \
    Field {                                                                                                  \
        offsetof(CnxParameters, member), sizeof(CnxParameters::member), kind, __VA_ARGS__                    \
    }

// Connection records. v2.0.12 kept different sender and receiver records; the later layouts one
// record for both. Columns as above; v2.0.12 takes its column from the sender or receiver table.
constexpr Field kRecordFields[] = {
    CNX(address, Kind::Text, {kAbsent, 0, 0, 0, 0}),
    CNX(interfaceText, Kind::Text, {kAbsent, 90, 90, 90, 90}),
    CNX(ipVersion, Kind::Bytes, {kAbsent, 600, 600, 600, 592}),
    CNX(port, Kind::Bytes, {kAbsent, 1272, 1272, 1272, 600}),
    CNX(protocol, Kind::Bytes, {kAbsent, 1276, 1276, 1276, 604}),
    CNX(destinationFile, Kind::Text, {kAbsent, 1280, 1280, 1280, 608}),
    CNX(automaticParticipation, Kind::Bytes, {kAbsent, 1552, 1552, 1552, 868}),
    CNX(receiverMode, Kind::Bytes, {kAbsent, 1556, 1556, 1556, 872}),
    CNX(generator, Kind::OldGenerator, {kAbsent, 1560, 1560, kAbsent, kAbsent}),
    CNX(generator, Kind::CurrentGenerator, {kAbsent, kAbsent, kAbsent, 1560, 876}),
    CNX(ipv6MulticastDestination, Kind::Bytes, {kAbsent, 2236, 2236, 2240, 1556}),
    CNX(isReceiverRecord, Kind::Bytes, {kAbsent, 2237, 2237, 2241, 1557}),
};

// Single-column tables for the oldest layout, always applied with column 0. Members not listed,
// such as the interface text, keep their defaults.
constexpr Field kV2012SenderFields[] = {
    CNX(address, Kind::SenderIPv4, {0}),
    CNX(port, Kind::Bytes, {4}),
    CNX(protocol, Kind::Bytes, {8}),
    CNX(destinationFile, Kind::Text, {12}),
    CNX(automaticParticipation, Kind::Bytes, {280}),
    CNX(generator, Kind::OldGenerator, {284}),
};

// The address block fills bytes 0 to 11 here, so the port stands at 12, against 4 in the sender
// record.
constexpr Field kV2012ReceiverFields[] = {
    CNX(address, Kind::ReceiverIPv4, {0}),  CNX(port, Kind::Bytes, {12}),
    CNX(protocol, Kind::Bytes, {16}),       CNX(receiverMode, Kind::Bytes, {20}),
    CNX(destinationFile, Kind::Text, {24}), CNX(generator, Kind::OldGenerator, {284}),
};

#undef CNX

enum class ExportKind {
    None,       // defaults
    Flags7,     // 4 bytes, file name, 16 connection flags, 7 statistic flags
    Flags7Size, // the same and a maximum size in kilobytes
    Current,    // the current 304-byte block
};

// Sizes and positions of the larger blocks in one old file; the field offsets are in the tables
// above.
struct Layout {
    std::uint32_t version;
    const char* releases; // as the conversion trace names them
    std::size_t fileSize;
    std::size_t recordSize;
    std::size_t senderAt;
    std::size_t receiverAt;
    ExportKind exportKind;
    std::size_t senderExportAt;
    std::size_t receiverExportAt;
};

// The rows must stay in OldLayout order, because a row's position becomes the column of the offset
// tables. The numbers can be cross-checked: in v2.1.0 the sender records end at 672 + 16 * 2240 =
// 36512, which is where StartTimeLaws begins.
constexpr Layout kLayouts[kOldLayoutCount] = {
    {0x01000000, "v2.0.12", 40600, 960, 1104, 25128, ExportKind::None, 0, 0},
    {0x20100000, "v2.1.0", 81704, 2240, 672, 45176, ExportKind::Flags7, 81126, 81413},
    {0x20200000, "v2.2.0 and v2.2.1", 81712, 2240, 672, 45176, ExportKind::Flags7Size, 81128, 81420},
    {0x20300000, "v2.3.0 and v2.3.1", 82096, 2248, 672, 45304, ExportKind::Current, 81384, 81688},
    {0x20320000, "v2.4.x and v2.5.0", 60320, 1568, 656, 34404, ExportKind::Current, 59604, 59908},
};

// 287 is 4 flag bytes, 260 for the file name, 16 connection flags and 7 statistic flags. With the
// size word, which starts at 288 after one byte of padding, it is 292.
constexpr std::size_t ExportOldSize(ExportKind kind) {
    switch (kind) {
    case ExportKind::Flags7:
        return 287;
    case ExportKind::Flags7Size:
        return 292;
    case ExportKind::Current:
        return sizeof(ExportParameters);
    default:
        return 0;
    }
}

// Every old offset must lie inside its file, and inside its record for record fields.
template <std::size_t N> constexpr bool FieldsFit(const Field (&fields)[N], int layout, std::size_t limit) {
    for (const Field& f : fields) {
        if (f.old[layout] != kAbsent && static_cast<std::size_t>(f.old[layout]) + OldSize(f) > limit) {
            return false;
        }
    }
    return true;
}

// Checks the tables while compiling, so a mistyped offset that leaves its file or record stops the
// build. It does not notice a wrong offset that still fits.
constexpr bool LayoutsFit() {
    for (int i = 0; i < kOldLayoutCount; ++i) {
        const Layout& l = kLayouts[i];
        if (!FieldsFit(kGeneralFields, i, l.fileSize) || l.senderAt + kCnxCount * l.recordSize > l.fileSize ||
            l.receiverAt + kCnxCount * l.recordSize > l.fileSize ||
            l.senderExportAt + ExportOldSize(l.exportKind) > l.fileSize ||
            l.receiverExportAt + ExportOldSize(l.exportKind) > l.fileSize) {
            return false;
        }
        // kRecordFields is absent throughout for v2.0.12, whose two own tables are checked in the
        // return below.
        if (i != kV2012 && !FieldsFit(kRecordFields, i, l.recordSize)) {
            return false;
        }
    }
    return FieldsFit(kV2012SenderFields, 0, kLayouts[kV2012].recordSize) &&
           FieldsFit(kV2012ReceiverFields, 0, kLayouts[kV2012].recordSize);
}
static_assert(LayoutsFit(), "an old offset lies outside its file or record");

// Reading an old file: every access is bounded by the file's own size.
class OldBytes final {
public:
    OldBytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    // at and the integer readers test nothing: offsets must come from the checked tables, or be
    // tested first with availableFrom.
    const std::uint8_t* at(std::size_t offset) const { return m_data + offset; }
    std::size_t availableFrom(std::size_t offset) const { return offset < m_size ? m_size - offset : 0; }

    // Copied bytewise because the data need not be aligned for an integer; the value is taken in
    // the machine's own byte order.
    std::uint32_t u32(std::size_t offset) const {
        std::uint32_t v = 0;
        std::memcpy(&v, m_data + offset, sizeof v);
        return v;
    }
    std::int32_t i32(std::size_t offset) const { return static_cast<std::int32_t>(u32(offset)); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

// The field is cleared first, so no default text remains behind a shorter one. n keeps the search
// for the terminator inside both the field's size and the rest of the file.
void CopyOldText(char* dst, std::size_t capacity, const OldBytes& old, std::size_t offset) {
    std::memset(dst, 0, capacity);
    const std::size_t n = std::min(capacity, old.availableFrom(offset));
    CopyText(dst, capacity, TextOf(reinterpret_cast<const char*>(old.at(offset)), n));
}

void SetText(char* dst, std::size_t capacity, const std::string& text) {
    std::memset(dst, 0, capacity);
    CopyText(dst, capacity, text);
}

// Every old layout stored the whole TOS byte where the DSCP now stands.
std::int32_t DscpFromTos(std::int32_t tos) {
    // A TOS byte of 184 gives DSCP 46. The mask drops all but the low byte, so even a negative
    // value ends in 0..63.
    return (tos & 0xFF) >> 2;
}

// The block copies bring padding along from the old file; zeroing it keeps those stray bytes out
// of the new image.
void ClearGeneratorPads(TrafficGeneratorParameters& g) {
    std::memset(g.pad1, 0, sizeof g.pad1);
    std::memset(g.pad2, 0, sizeof g.pad2);
    std::memset(g.pad3, 0, sizeof g.pad3);
}

// Copies a generator block in one go and then repairs what a plain copy gets wrong: texts with
// leftovers behind the terminator, padding, and the TOS value. With oldBlock, members the copy
// does not reach keep the defaults already in g.
void ConvertGenerator(TrafficGeneratorParameters& g, const OldBytes& old, std::size_t at, bool oldBlock) {
    if (oldBlock) {
        // Offsets 0..408 (generatorType to adjustDelay) are the current ones; no packet rate yet.
        std::memcpy(&g, old.at(at), offsetof(TrafficGeneratorParameters, adjustDelay) + 1);
        // From here on the old block differs from the current structure, so the TTL and the text
        // are fetched from their old places one by one.
        g.ttl = old.i32(at + 412);
        CopyOldText(g.legacyText, sizeof g.legacyText, old, at + 416);
    } else {
        std::memcpy(&g, old.at(at), sizeof g);
        CopyOldText(g.legacyText, sizeof g.legacyText, old,
                    at + offsetof(TrafficGeneratorParameters, legacyText));
    }
    // Already copied with the block in both branches; done again to clear whatever followed the
    // terminator.
    CopyOldText(g.fileName, sizeof g.fileName, old, at + offsetof(TrafficGeneratorParameters, fileName));
    ClearGeneratorPads(g);
    // Must run exactly once per block, after the copy: a second pass would turn 46 into 11.
    g.dscp = DscpFromTos(g.dscp);
}

// v2.0.12 receivers: the text of the second address when the one in use is a real address.
std::string ReceiverAddressText(const OldBytes& old, std::size_t at) {
    const std::int32_t index = old.i32(at + 8);
    // The index comes from the file and selects the offset read next, so any value but 0 and 1 is
    // turned away first.
    if (index != 0 && index != 1) {
        return "ANY_ADDRESS";
    }
    const std::uint32_t inUse = old.u32(at + static_cast<std::size_t>(index) * 4);
    // 0 is the IPv4 wildcard and all ones the broadcast address; neither names a particular host.
    if (inUse == 0 || inUse == 0xFFFFFFFFu) {
        return "ANY_ADDRESS";
    }
    return FormatIPv4(old.u32(at + 4));
}

// base is the start of the target structure and at an absolute position in the file, with any
// record offset already added by ApplyFields.
void ApplyField(std::uint8_t* base, const Field& f, const OldBytes& old, std::size_t at) {
    std::uint8_t* dst = base + f.offset;
    switch (f.kind) {
    case Kind::Bytes:
        std::memcpy(dst, old.at(at), f.size);
        break;
    case Kind::Text:
        CopyOldText(reinterpret_cast<char*>(dst), f.size, old, at);
        break;
    case Kind::IPv4Text:
        SetText(reinterpret_cast<char*>(dst), f.size, FormatIPv4(old.u32(at)));
        break;
    case Kind::SenderIPv4:
        if (const std::uint32_t address = old.u32(at); address != 0) {
            SetText(reinterpret_cast<char*>(dst), f.size, FormatIPv4(address));
        } // 0 keeps the default "NO_ADDRESS"
        break;
    case Kind::ReceiverIPv4:
        SetText(reinterpret_cast<char*>(dst), f.size, ReceiverAddressText(old, at));
        break;
    case Kind::OldGenerator:
    case Kind::CurrentGenerator:
        ConvertGenerator(*reinterpret_cast<TrafficGeneratorParameters*>(dst), old, at,
                         f.kind == Kind::OldGenerator);
        break;
    }
}

// base is 0 for general fields and the record's start for connection fields. A member may be
// listed twice with different kinds, as remoteHost and the generator are; their columns exclude
// each other, so one layout never applies both.
template <std::size_t N>
void ApplyFields(void* target, const Field (&fields)[N], int column, const OldBytes& old, std::size_t base) {
    for (const Field& f : fields) {
        if (f.old[column] != kAbsent) {
            ApplyField(static_cast<std::uint8_t*>(target), f, old,
                       base + static_cast<std::size_t>(f.old[column]));
        }
    }
}

// Fills the export settings from the old block at the given position. What a block lacks keeps the
// default: Flags7 sets neither maxSizeMB nor enabled, and None changes nothing.
void ConvertExport(ExportParameters& e, ExportKind kind, const OldBytes& old, std::size_t at) {
    switch (kind) {
    case ExportKind::None:
        return;
    case ExportKind::Flags7:
    case ExportKind::Flags7Size:
        std::memcpy(&e, old.at(at), 4); // defined, anyConnection, anyStatistic, part
        CopyOldText(e.fileName, sizeof e.fileName, old, at + 4);
        std::memcpy(e.connections, old.at(at + 264), sizeof e.connections);
        std::memcpy(e.statistics, old.at(at + 280), 7); // statistics 7..12 stay cleared
        if (kind == ExportKind::Flags7Size) {
            // Kilobytes to whole megabytes, plus one so that a small limit does not become 0: 500
            // gives 1, 1024 gives 2 and 10240 gives 11.
            e.maxSizeMB = old.i32(at + 288) / 1024 + 1;
            // This block has no enabled flag of its own, so a defined export counts as enabled.
            e.enabled = e.defined;
        }
        return;
    case ExportKind::Current:
        // The block has the current shape but is still taken member by member, so that the file
        // name passes through CopyOldText and padding is left out.
        std::memcpy(&e, old.at(at), 4);
        CopyOldText(e.fileName, sizeof e.fileName, old, at + offsetof(ExportParameters, fileName));
        std::memcpy(e.connections, old.at(at + offsetof(ExportParameters, connections)),
                    sizeof e.connections);
        std::memcpy(e.statistics, old.at(at + offsetof(ExportParameters, statistics)), sizeof e.statistics);
        e.maxSizeMB = old.i32(at + offsetof(ExportParameters, maxSizeMB));
        e.enabled = *old.at(at + offsetof(ExportParameters, enabled));
        return;
    }
}

const Layout* FindLayout(std::uint32_t version) {
    for (const Layout& l : kLayouts) {
        if (l.version == version) {
            return &l;
        }
    }
    return nullptr;
}

} // namespace

// Gives the file size that belongs to a version word, or 0 for an unknown version. Both versions
// named here share the current image size.
std::size_t ContextFileSizeForVersion(std::uint32_t version) {
    if (version == kContextVersion || version == kContextVersion26) {
        return sizeof(ContextImage);
    }
    const Layout* l = FindLayout(version);
    return l != nullptr ? l->fileSize : 0;
}

// Looks at the size alone; whether size and version belong together is tested in
// ConvertOldContext.
bool IsContextFileSize(std::size_t size) {
    if (size == sizeof(ContextImage)) {
        return true;
    }
    return std::any_of(std::begin(kLayouts), std::end(kLayouts),
                       [&](const Layout& l) { return l.fileSize == size; });
}

bool IsOldContextVersion(std::uint32_t version) {
    return FindLayout(version) != nullptr;
}

// Returns false for a file too short for a version word, an unknown version or a size that does
// not match it; out is then left alone. data must point to size readable bytes.
bool ConvertOldContext(const std::uint8_t* data, std::size_t size, ContextImage& out,
                       std::uint32_t usedUnit) {
    if (size < sizeof(std::uint32_t)) {
        return false;
    }
    const OldBytes old(data, size);
    const Layout* layout = FindLayout(old.u32(0));
    // The size must match exactly, not just be large enough: the table offsets were checked
    // against this very number.
    if (layout == nullptr || size != layout->fileSize) {
        return false;
    }
    // The second row, v2.1.0, gives column 1, which is kV210.
    const int column = static_cast<int>(layout - kLayouts);
    Trace(kTraceThreads, "Conversion of old context (%s)", layout->releases);

    ContextImage image;
    // Defaults go in first, because fields absent from the old layout are simply skipped
    // afterwards.
    FillDefaultContext(image, usedUnit);
    ApplyFields(&image, kGeneralFields, column, old, 0);

    for (int n = 0; n < kCnxCount; ++n) {
        // In the v2.4 layout, sender record 3 starts at 656 + 3 * 1568 = 5360.
        const std::size_t sender = layout->senderAt + static_cast<std::size_t>(n) * layout->recordSize;
        const std::size_t receiver = layout->receiverAt + static_cast<std::size_t>(n) * layout->recordSize;
        if (column == kV2012) {
            // Column 0 because these tables have just one; senders and receivers need different
            // ones here, while later layouts share kRecordFields.
            ApplyFields(&image.SenderCnx[n], kV2012SenderFields, 0, old, sender);
            ApplyFields(&image.ReceiverCnx[n], kV2012ReceiverFields, 0, old, receiver);
        } else {
            ApplyFields(&image.SenderCnx[n], kRecordFields, column, old, sender);
            ApplyFields(&image.ReceiverCnx[n], kRecordFields, column, old, receiver);
        }
    }

    ConvertExport(image.SenderExportParameters, layout->exportKind, old, layout->senderExportAt);
    ConvertExport(image.ReceiverExportParameters, layout->exportKind, old, layout->receiverExportAt);

    // The caller's image is replaced only once everything is converted.
    out = image;
    Trace(kTraceThreads, "Conversion of old context (%s) finished", layout->releases);
    return true;
}

} // namespace ondara
