/*
 * Scenario files are built and taken apart as one block of bytes in memory. Building puts a
 * zero-filled header first and appends the Sender and then the Receiver section; writing hands
 * that block to an atomic file write. Reading loads the file under a size limit, checks the
 * header, then moves one offset through both sections in the same order, turning older records
 * into current ones on the way. Words are stored in the machine's own byte order. Parsed content
 * reaches the caller's object after the whole block has passed.
 */
#include "automation/engine/scenario_file.h"

#include "automation/engine/automation_strings.h"
#include "automation/engine/scenario_conversion.h"
#include "common/text_field.h"
#include "platform/atomic_file.h"
#include "platform/unique_fd.h"
#include "platform/user_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondara {

namespace {

// The fields lie end to end: three 260-byte names start at 10, 270 and 530 and end at 790, which
// leaves two spare bytes before the 792-byte header ends.
constexpr std::size_t kPeriodOffset = 4;
constexpr std::size_t kOnOffset = 8;
constexpr std::size_t kOneFileOffset = 9;
constexpr std::size_t kResultsNameOffset = 10;
constexpr std::size_t kSenderNameOffset = 270;
constexpr std::size_t kReceiverNameOffset = 530;

// The largest file a reader has to take: the header and two full sections.
constexpr std::size_t kMaxScenarioFileSize =
    kScenarioHeaderSize +
    2 * (kSectionHeaderSize + static_cast<std::size_t>(kMaxCommandLines) * kRecordSizeV12);

std::uint32_t ReadWord(std::string_view bytes, std::size_t offset) {
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

void AppendWord(std::string& bytes, std::uint32_t value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

bool PutName(std::string& header, std::size_t offset, const std::string& name) {
    // At most 259 characters fit, so the zero-filled header keeps a terminator in the 260-byte
    // field and GetName will accept it.
    if (name.size() > kResultsNameMaxLength) {
        return false;
    }
    std::memcpy(header.data() + offset, name.data(), name.size());
    return true;
}

// A name field without its terminator is a damaged header.
bool GetName(std::string_view header, std::size_t offset, std::string& name) {
    const char* field = header.data() + offset;
    if (std::memchr(field, '\0', kResultsNameSize) == nullptr) {
        return false;
    }
    name = field;
    return true;
}

bool IsKnownVersion(std::uint32_t version) {
    return version == kScenarioMagicV11 || version == kScenarioMagicV12 || version == kScenarioMagic;
}

void AppendSection(std::string& bytes, std::uint32_t tag, const std::vector<const CommandRecord*>& records) {
    AppendWord(bytes, kScenarioMagic);
    AppendWord(bytes, tag);
    AppendWord(bytes, static_cast<std::uint32_t>(records.size()));
    for (const CommandRecord* record : records) {
        // Raw record bytes go out, so sizeof(CommandRecord) has to equal the kRecordSizeV12 step
        // that ParseSection uses for this version.
        bytes.append(BytesOf(*record), sizeof(CommandRecord));
    }
}

// Reads one section at `offset`; every record is checked and converted.
bool ParseSection(std::string_view bytes, std::size_t& offset, std::uint32_t tag,
                  std::vector<CommandRecordPtr>& records) {
    // The offset is never beyond the end here, so the unsigned subtraction cannot wrap.
    if (bytes.size() - offset < kSectionHeaderSize) {
        return false;
    }
    const std::uint32_t version = ReadWord(bytes, offset);
    const std::int32_t count = static_cast<std::int32_t>(ReadWord(bytes, offset + 8));
    if (!IsKnownVersion(version) || ReadWord(bytes, offset + 4) != tag || count < 0 ||
        count > kMaxCommandLines) {
        return false;
    }
    offset += kSectionHeaderSize;
    const std::size_t size = version == kScenarioMagicV11 ? kRecordSizeV11 : kRecordSizeV12;
    // The division gives the whole records left: 2,000 bytes hold two of 868, so a count of 3 is
    // refused before a record is read.
    if ((bytes.size() - offset) / size < static_cast<std::size_t>(count)) {
        return false;
    }
    const std::size_t commentOffset =
        version == kScenarioMagicV11 ? kV11CommentOffset : offsetof(CommandRecord, comment);
    for (std::int32_t i = 0; i < count; ++i) {
        const auto* old = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
        if (std::memchr(old + commentOffset, '\0', kCommentSize) == nullptr) {
            return false;
        }
        // The part given here is provisional; the raw copy or the converter overwrites it with the
        // one in the file.
        CommandRecordPtr record = MakeCommandRecord(kReceiverPart, 0);
        if (version == kScenarioMagic) {
            std::memcpy(record.get(), old, sizeof(CommandRecord));
        } else if (version == kScenarioMagicV12) {
            ConvertRecordV12(old, *record);
        } else {
            ConvertRecordV11(old, *record);
        }
        if (record->indent < 0) {
            return false;
        }
        records.push_back(std::move(record));
        offset += size;
    }
    return true;
}

ScenarioFileError NotAScenario(const std::string& path) {
    return {kStrNotAScenarioFile, 0,
            FormatAutomationText(AutomationString(kStrNotAScenarioFile), path.c_str())};
}

// The errno value arrives as an argument, so the string work here cannot change it first.
ScenarioFileError CannotOpen(int code) {
    return {kStrCantOpenScenarioFile, code,
            FormatAutomationText(AutomationString(kStrCantOpenScenarioFile), code, std::strerror(code))};
}

} // namespace

bool BuildScenarioFile(const AutoSaveSettings& settings, const std::vector<const CommandRecord*>& sender,
                       const std::vector<const CommandRecord*>& receiver, std::string& bytes) {
    // More lines than a list can hold would make a file that no reader takes back.
    if (sender.size() > static_cast<std::size_t>(kMaxCommandLines) ||
        receiver.size() > static_cast<std::size_t>(kMaxCommandLines)) {
        return false;
    }
    std::string header(kScenarioHeaderSize, '\0');
    const std::uint32_t magic = kScenarioMagic;
    std::memcpy(header.data(), &magic, sizeof magic);
    // With automatic save off, only the magic is stored.
    if (settings.on) {
        std::memcpy(header.data() + kPeriodOffset, &settings.period, sizeof settings.period);
        header[kOnOffset] = 1;
        header[kOneFileOffset] = settings.oneFile ? 1 : 0;
        // A name that is too long fails the build instead of being cut. With automatic save off
        // the names are not looked at, so their length does not matter then.
        if (!PutName(header, kResultsNameOffset, settings.resultsFile) ||
            !PutName(header, kSenderNameOffset, settings.senderResultsFile) ||
            !PutName(header, kReceiverNameOffset, settings.receiverResultsFile)) {
            return false;
        }
    }
    // Assigned after the name checks, so a false return leaves the caller's bytes untouched.
    bytes = std::move(header);
    AppendSection(bytes, kSenderSectionTag, sender);
    AppendSection(bytes, kReceiverSectionTag, receiver);
    return true;
}

bool WriteScenarioFile(const std::string& path, const AutoSaveSettings& settings,
                       const std::vector<const CommandRecord*>& sender,
                       const std::vector<const CommandRecord*>& receiver, ScenarioFileError& error) {
    std::string bytes;
    if (!BuildScenarioFile(settings, sender, receiver, bytes)) {
        error = {kStrCantCreateScenarioFile, EINVAL, AutomationString(kStrCantCreateScenarioFile)};
        return false;
    }
    const platform::FileWriteOutcome outcome = platform::WriteFileAtomically(path, bytes);
    if (!outcome.ok) {
        error = {kStrCantCreateScenarioFile, outcome.error, AutomationString(kStrCantCreateScenarioFile)};
        return false;
    }
    return true;
}

bool ParseScenarioFile(std::string_view bytes, ScenarioContent& content) {
    if (bytes.size() < kScenarioHeaderSize || !IsKnownVersion(ReadWord(bytes, 0))) {
        return false;
    }
    // Filled apart from the caller's content, since a bad Receiver section can turn up after the
    // Sender records are read.
    ScenarioContent read;
    std::int32_t period;
    std::memcpy(&period, bytes.data() + kPeriodOffset, sizeof period);
    read.autoSave.period = period;
    // A file saved with automatic save off holds zeros here and reads back as off, with period 0
    // and empty names.
    read.autoSave.on = bytes[kOnOffset] != 0;
    read.autoSave.oneFile = bytes[kOneFileOffset] != 0;
    if (!GetName(bytes, kResultsNameOffset, read.autoSave.resultsFile) ||
        !GetName(bytes, kSenderNameOffset, read.autoSave.senderResultsFile) ||
        !GetName(bytes, kReceiverNameOffset, read.autoSave.receiverResultsFile)) {
        return false;
    }
    std::size_t offset = kScenarioHeaderSize;
    // Each successful call leaves the offset after its section, so the Sender one must come first.
    // The last test refuses trailing bytes; the smallest file accepted is 792 + 12 + 12 = 816
    // bytes.
    if (!ParseSection(bytes, offset, kSenderSectionTag, read.sender) ||
        !ParseSection(bytes, offset, kReceiverSectionTag, read.receiver) || offset != bytes.size()) {
        return false;
    }
    content = std::move(read);
    return true;
}

bool ReadScenarioFile(const std::string& path, ScenarioContent& content, ScenarioFileError& error) {
    const platform::UniqueFd file(platform::OpenUserFile(path, O_RDONLY));
    if (!file.Valid()) {
        error = CannotOpen(errno);
        return false;
    }
    struct stat st {};
    if (fstat(file.Get(), &st) != 0) {
        error = CannotOpen(errno);
        return false;
    }
    // The limit is 792 + 2 * (12 + 4,999 * 868) = 8,679,080 bytes, tested before the buffer is
    // allocated. As unsigned, a negative size would also exceed it.
    if (static_cast<std::uint64_t>(st.st_size) > kMaxScenarioFileSize) {
        error = NotAScenario(path);
        return false;
    }
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A read may return fewer bytes than asked, so the loop goes on from what has arrived; an
        // interrupted call is simply repeated.
        const ssize_t n = read(file.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = CannotOpen(errno);
            return false;
        }
        if (n == 0) {
            // The file became shorter since fstat; the parser judges the bytes that did arrive.
            bytes.resize(done);
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // A file that grew while being read is not taken.
    char extra;
    if (done == bytes.size() && read(file.Get(), &extra, 1) > 0) {
        error = NotAScenario(path);
        return false;
    }
    if (!ParseScenarioFile(bytes, content)) {
        error = NotAScenario(path);
        return false;
    }
    return true;
}

} // namespace ondara
