#include "main_program/statistics/export_writer.h"

#include "common/gui_thread_call.h"
#include "common/program_names.h"
#include "common/prompt.h"
#include "common/text_field.h"
#include "common/trace.h"
#include "main_program/core/units.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/resources/strings.h"
#include "main_program/statistics/statistic_columns.h"
#include "platform/user_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ondara {

namespace {

constexpr char kNa[] = "\tN/A";
constexpr char kZero[] = "\t0.00";
// The plus-minus sign of the files' 8-bit code page (Windows-1252), which their readers expect.
constexpr char kFilePlusMinus = '\xB1';

std::string Fixed2(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0.00");
}

std::string Field(double value) {
    return "\t" + Fixed2(value);
}

// Counters are written in full: 64 bits, never cut to their low 32 bits.
std::string Field(std::uint64_t value) {
    return "\t" + std::to_string(value);
}

std::string SignedField(std::int64_t value) {
    return "\t" + std::to_string(value);
}

std::uint64_t Divisor(std::uint32_t usedUnit) {
    return BinaryUnits(usedUnit) ? 1024 : 1000;
}

// A volume in whole units (the remainder dropped), with the sign of the header's uncertainty.
std::string VolumeField(std::uint64_t bytes, bool rttHeader, std::uint64_t divisor) {
    const std::string number = std::to_string(bytes / divisor) + ".00";
    return rttHeader ? std::string("\t") + kFilePlusMinus + " " + number : "\t" + number;
}

std::string RateField(double rate, std::uint64_t divisor) {
    return rate < 0.0 ? kNa : Field(rate / static_cast<double>(divisor));
}

// Packet rates: real in periodic rows, truncated to an integer in START and END rows.
std::string PacketRateField(double rate, bool periodic) {
    if (rate < 0.0) {
        return kNa;
    }
    return periodic ? Field(rate) : SignedField(static_cast<std::int64_t>(rate));
}

std::string MeanField(std::int64_t value) {
    return value < 0 ? kNa : SignedField(value);
}

void CheckNullRate(int statistic, double rate, std::uint64_t bytes) {
    if ((statistic == 0 || statistic == 1 || statistic == 4 || statistic == 5) && bytes > 0 && rate == 0.0) {
        Trace(kTraceGeneral, "Error : Throughput is null");
    }
}

const char* ProtocolName(std::int32_t protocol) {
    switch (protocol) {
    case kProtocolTcp:
        return "TCP";
    case kProtocolUdp:
        return "UDP";
    case kProtocolSctp:
        return "SCTP";
    default:
        return "ICMP";
    }
}

std::string DateTimeFields(const UtcTime& t) {
    return FormatText("\t%2.2d/%2.2d/%4.4d\t%2.2d:%2.2d:%2.2d.%3.3d", t.month, t.day, t.year, t.hour,
                      t.minute, t.second, t.millisecond);
}

std::string RowHead(int n, std::int32_t protocol, const char* event, const UtcTime& t) {
    std::string head = FormatText("Connection #%.2d (%s)", n + 1, ProtocolName(protocol));
    if (event != nullptr) {
        head += " ";
        head += event;
    }
    return head + DateTimeFields(t);
}

std::string SenderFields(const std::array<std::uint8_t, kStatisticCount>& selected, const SenderCnxStatus& s,
                         const SenderCnxStatus& live, const CnxParameters& record, bool periodic,
                         std::uint64_t divisor) {
    const std::int32_t p = record.protocol;
    const bool tcp = p == kProtocolTcp;
    const bool icmp = p == kProtocolIcmp;
    const bool sctp = p == kProtocolSctp;
    const bool rttHeader = record.generator.rttHeader != 0;
    const bool packetsGenerator = record.generator.generatorType == 1;
    const bool inactive = periodic && (tcp ? s.state.Load() == kSenderIdle : s.running.Load() == 0);
    std::string out;
    for (int i = 0; i < kStatisticCount; ++i) {
        if (selected[static_cast<std::size_t>(i)] == 0) {
            continue;
        }
        switch (i) {
        case 0:
            out += icmp || s.txThroughput < 0.0 ? kNa : inactive ? kZero : RateField(s.txThroughput, divisor);
            CheckNullRate(i, s.txThroughput, s.bytesSent);
            break;
        case 1:
            out += icmp || tcp || s.txPacketRate < 0.0 ? kNa
                   : inactive                          ? "\t0"
                                                       : PacketRateField(s.txPacketRate, periodic);
            CheckNullRate(i, s.txPacketRate, s.bytesSent);
            break;
        case 2:
            out += icmp ? kNa : inactive ? kZero : VolumeField(s.bytesSent, false, divisor);
            break;
        case 3:
            out += tcp ? kNa : inactive ? "\t0" : Field(s.packetsSent.Load());
            break;
        case 4:
            out += icmp || sctp || s.rxThroughput < 0.0 ? kNa
                   : inactive                           ? kZero
                                                        : RateField(s.rxThroughput, divisor);
            CheckNullRate(i, s.rxThroughput, s.bytesReceived);
            break;
        case 5:
            out += icmp || sctp || tcp || s.rxPacketRate < 0.0 ? kNa
                   : inactive                                  ? "\t0"
                                                               : PacketRateField(s.rxPacketRate, periodic);
            CheckNullRate(i, s.rxPacketRate, s.bytesReceived);
            break;
        case 6:
            out += icmp || sctp ? kNa : inactive ? kZero : VolumeField(s.bytesReceived, false, divisor);
            break;
        case 7:
            out += tcp || sctp ? kNa : inactive ? "\t0" : Field(s.packetsReceived.Load());
            break;
        case 8:
            out += icmp || packetsGenerator ? kNa
                   : inactive               ? kZero
                                            : VolumeField(s.remainingVolume, rttHeader, divisor);
            break;
        case 9:
            out += icmp || packetsGenerator ? kNa
                   : inactive               ? kZero
                                            : VolumeField(s.volumeToSend, rttHeader, divisor);
            break;
        case 10:
            out += live.echoed.Load() == 0 ? kNa : MeanField(s.rtt);
            break;
        case 11:
            out += icmp || sctp || live.firstEchoSeen.Load() == 0 ? kNa : MeanField(s.jitter);
            break;
        case 12:
            out += live.echoed.Load() == 0 ? kNa : MeanField(s.sequenceErrors);
            break;
        default:
            break;
        }
    }
    return out;
}

std::string ReceiverFields(const std::array<std::uint8_t, kStatisticCount>& selected,
                           const ReceiverCnxStatus& s, const ReceiverCnxStatus& live,
                           const CnxParameters& record, bool periodic, std::uint64_t divisor) {
    const std::int32_t p = record.protocol;
    const bool tcp = p == kProtocolTcp;
    const bool sctp = p == kProtocolSctp;
    const bool rttHeader = record.generator.rttHeader != 0;
    const bool generatorVolumes =
        record.receiverMode == kReceiverGenerator && record.generator.generatorType != 1 && !sctp;
    const bool echoer = record.receiverMode == kReceiverEchoer || record.receiverMode == kReceiverEchoerFile;
    const bool inactive = periodic && tcp && s.active.Load() == 0;
    std::string out;
    for (int i = 0; i < kStatisticCount; ++i) {
        if (selected[static_cast<std::size_t>(i)] == 0) {
            continue;
        }
        switch (i) {
        case 0:
            out += sctp || s.txThroughput < 0.0 ? kNa : inactive ? kZero : RateField(s.txThroughput, divisor);
            CheckNullRate(i, s.txThroughput, s.bytesSent);
            break;
        case 1:
            out += sctp || tcp || s.txPacketRate < 0.0 ? kNa : Field(s.txPacketRate.Load());
            CheckNullRate(i, s.txPacketRate, s.bytesSent);
            break;
        case 2:
            out += sctp ? kNa : inactive ? kZero : VolumeField(s.bytesSent, false, divisor);
            break;
        case 3:
            out += sctp || tcp ? kNa : Field(s.packetsSent.Load());
            break;
        case 4:
            out += s.rxThroughput < 0.0 ? kNa : inactive ? kZero : RateField(s.rxThroughput, divisor);
            CheckNullRate(i, s.rxThroughput, s.bytesReceived);
            break;
        case 5:
            out += tcp || s.rxPacketRate < 0.0 ? kNa : Field(s.rxPacketRate.Load());
            CheckNullRate(i, s.rxPacketRate, s.bytesReceived);
            break;
        case 6:
            out += inactive ? kZero : VolumeField(s.bytesReceived, false, divisor);
            break;
        case 7:
            out += tcp ? kNa : Field(s.packetsReceived.Load());
            break;
        case 8:
            // Here the inactive value comes before the mode rule.
            out += inactive ? "\t0" : !echoer ? kNa : SignedField(s.notEchoed.Load());
            break;
        case 9:
            out += !generatorVolumes ? kNa : VolumeField(s.remainingVolume, rttHeader, divisor);
            break;
        case 10:
            out += !generatorVolumes ? kNa : VolumeField(s.volumeToSend, rttHeader, divisor);
            break;
        case 11:
            out += live.firstRecordSeen.Load() == 0 ? kNa : MeanField(s.jitter);
            break;
        case 12:
            out += live.firstRecordSeen.Load() == 0 ? kNa : MeanField(s.sequenceErrors);
            break;
        default:
            break;
        }
    }
    return out;
}

const CnxParameters& PartRecord(const ContextImage& image, bool receiverPart, int n) {
    return receiverPart ? image.ReceiverCnx[n] : image.SenderCnx[n];
}

} // namespace

UtcTime UtcTimeOf(WallTime at) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    return {tm.tm_year + 1900,          tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
            static_cast<int>(ms % 1000)};
}

UtcTime SystemUtcTime() {
    return UtcTimeOf(std::chrono::system_clock::now());
}

platform::UniqueFd OpenExportFileDescriptor(const std::string& path, int* error) {
    // Only a regular file can be an export file: a FIFO's reader or a device could hold every
    // write, and a file of /proc or /sys would hand the rows to the kernel.
    platform::UniqueFd fd(platform::OpenUserFile(path, O_WRONLY | O_CREAT | O_APPEND));
    if (!fd.Valid()) {
        *error = errno;
        return fd;
    }
    // Only one writer per file: a second one (the other part, another instance) would mix rows.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        *error = errno;
        fd.Reset();
    }
    return fd;
}

bool ExportSizeOverLimit(std::uint64_t bytes, std::int32_t maxSizeMB, std::uint32_t usedUnit) {
    const double d = UnitBase(usedUnit);
    return static_cast<double>(bytes) / d / d > static_cast<double>(maxSizeMB);
}

ExportWriter::ExportWriter(TrafficState& traffic, const std::atomic<std::uint32_t>& usedUnit,
                           bool receiverPart, ExportWriterEvents& events, UtcClock clock)
    : m_traffic(traffic), m_usedUnit(usedUnit), m_receiverPart(receiverPart), m_events(events),
      m_clock(std::move(clock)), m_boxGate(std::make_shared<BoxGate>()) {
    m_boxGate->events = &events;
}

ExportWriter::~ExportWriter() {
    {
        std::lock_guard gate(m_boxGate->lock);
        m_boxGate->events = nullptr;
    }
    std::lock_guard lock(m_lock);
    CloseLocked();
    if (m_handedOver) {
        ReleaseRunsLocked();
    }
}

bool ExportWriter::IsOpen() const {
    std::lock_guard lock(m_lock);
    return m_fd.Valid();
}

std::string ExportWriter::Path() const {
    std::lock_guard lock(m_lock);
    return m_path;
}

bool ExportWriter::OpenErrorShown() const {
    std::lock_guard lock(m_lock);
    return m_openErrorShown;
}

void ExportWriter::ReleaseRunsLocked() {
    // Without a session only each row's newest run stays in its log.
    for (int n = 0; n < kCnxCount; ++n) {
        const auto index = static_cast<std::size_t>(n);
        if (m_receiverPart) {
            m_traffic.receiverRuns[index].StopKeeping();
        } else {
            m_traffic.senderRuns[index].StopKeeping();
        }
    }
    m_handedOver.reset();
}

void ExportWriter::ReleaseRuns() {
    std::lock_guard lock(m_lock);
    if (!m_fd.Valid() && m_handedOver) {
        ReleaseRunsLocked();
    }
}

void ExportWriter::CloseLocked(bool nextFollows) {
    if (m_fd.Valid() && nextFollows) {
        // The logs go on keeping; the next session starts after the runs whose own END rows this
        // one wrote, so the run the close cut is taken in again.
        std::array<RunCounts, kCnxCount> written{};
        for (std::size_t index = 0; index < written.size(); ++index) {
            const WrittenRows& rows = m_written[index];
            const std::uint64_t own = rows.cut != 0 && rows.cut == rows.ended ? rows.ended - 1 : rows.ended;
            written[index].started = own;
            written[index].ended = own;
            written[index].failedOutside = rows.failedOutside;
        }
        m_handedOver = written;
    } else if (m_fd.Valid()) {
        ReleaseRunsLocked();
    }
    if (m_fd.Valid() && m_failing) {
        Trace(kTraceGeneral, "Ondr:The export stats file %s is closed, %llu rows were lost", m_path.c_str(),
              static_cast<unsigned long long>(m_rowsLost));
    }
    m_failing = false;
    m_rowsLost = 0;
    m_pendingHeader.clear();
    CloseHandleAndReset(m_fd);
}

bool ExportWriter::Close() {
    std::lock_guard lock(m_lock);
    const bool wasOpen = m_fd.Valid();
    CloseLocked();
    return wasOpen;
}

void ExportWriter::Deliver(const Notice& notice) {
    if (notice.stopped) {
        m_events.ExportStopped();
    }
    if (notice.boxText.empty()) {
        return;
    }
    // The refresh, start or close that met the failure goes on while the box is open; whether it
    // is shown is decided as its turn comes: the program may be ending by then.
    auto box = [gate = std::weak_ptr<BoxGate>(m_boxGate), text = notice.boxText] {
        const std::shared_ptr<BoxGate> held = gate.lock();
        if (held == nullptr) {
            return;
        }
        bool toTrace = false;
        {
            std::lock_guard lock(held->lock);
            if (held->events == nullptr) {
                return;
            }
            toTrace = held->events->BoxesToTrace();
        }
        if (toTrace) {
            Trace(kTraceGeneral, "Ondr:%s", text.c_str());
            return;
        }
        CurrentPrompt().Show({kProductTitle, text, PromptIcon::Error, PromptButtons::Ok});
    };
    // A process without a GUI thread has no later turn to give it.
    if (QObject* gui = GuiThreadObject()) {
        PostBehind(gui, std::move(box));
    } else {
        box();
    }
}

int ExportWriter::Open(ExportParameters& params) {
    Notice notice;
    int result = kExportOpened;
    {
        std::lock_guard lock(m_lock);
        CloseLocked();
        const std::string path = TextString(params.fileName);
        int error = 0;
        platform::UniqueFd fd = OpenExportFileDescriptor(path, &error);
        // No session takes the runs a close handed over: the logs keep only the newest again.
        if (!fd.Valid() && m_handedOver) {
            ReleaseRunsLocked();
        }
        if (!fd.Valid()) {
            Trace(kTraceGeneral, "Ondr:Can't open export file '%s' (err %d)", path.c_str(), error);
            notice.stopped = true;
            // The box is shown once per confirmation of the parameters (the defined byte).
            if (params.defined != 0) {
                m_openErrorShown = false;
            }
            if (!m_openErrorShown) {
                notice.boxText = FormatText(LoadString(kStringExportCannotOpen), path.c_str());
            }
            m_openErrorShown = true;
            params.defined = 0;
            result = kExportCannotOpen;
        } else {
            struct stat st {};
            const std::uint64_t size =
                ::fstat(fd.Get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
            if (ExportSizeOverLimit(size, params.maxSizeMB, m_usedUnit.load())) {
                Trace(kTraceGeneral, "Ondr:The export stats file %s has reached the max size defined",
                      path.c_str());
                notice.stopped = true;
                notice.boxText = FormatText(LoadString(kStringExportMaxSize), path.c_str());
                result = kExportTooLarge;
                if (m_handedOver) {
                    ReleaseRunsLocked();
                }
            } else {
                m_fd = std::move(fd);
                std::copy(std::begin(params.connections), std::end(params.connections),
                          m_connections.begin());
                ResetRunsLocked();
                // Under the same lock: no look of another thread can take the runs between.
                if (m_handedOver) {
                    for (int n = 0; n < kCnxCount; ++n) {
                        IncludeRunsAfterLocked(n, (*m_handedOver)[static_cast<std::size_t>(n)]);
                    }
                    m_handedOver.reset();
                }
                m_path = path;
                // A failure no remote caller has taken yet stays: the session is new, the loss is not.
                m_failureSaid = false;
                m_maxSizeMB = params.maxSizeMB;
                std::copy(std::begin(params.statistics), std::end(params.statistics), m_statistics.begin());
                const UtcTime t = m_clock();
                const std::string header = FormatText(
                    "\r\nStarting session %2.2d/%2.2d/%4.4d at %2.2d:%2.2d:%2.2d.%3.3d (UTC Time)\r\n"
                    "Ondara V2 Vareveze %s\r\n",
                    t.month, t.day, t.year, t.hour, t.minute, t.second, t.millisecond,
                    m_receiverPart ? "Receiver" : "Sender");
                std::string title = "Connection #i (Protocol)\tDate\tTime";
                for (int i = 0; i < kStatisticCount; ++i) {
                    if (m_statistics[static_cast<std::size_t>(i)] != 0) {
                        title += ExportTitleField(m_receiverPart, i, m_usedUnit.load());
                    }
                }
                title += "\r\n";
                // Header and title go out as one block: a session never ends between them, and a file
                // accepted at exactly its limit stays open until the next write.
                m_pendingHeader = header + title;
                WriteLocked({}, notice);
            }
        }
    }
    Deliver(notice);
    return result;
}

bool ExportWriter::WriteLocked(std::string_view text, Notice& notice) {
    if (!m_fd.Valid()) {
        return true;
    }
    struct stat st {};
    const std::uint64_t before = ::fstat(m_fd.Get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    if (ExportSizeOverLimit(before, m_maxSizeMB, m_usedUnit.load())) {
        Trace(kTraceGeneral, "Ondr:The export stats file has reached the max size defined");
        notice.boxText = FormatText(LoadString(kStringExportMaxSize), m_path.c_str());
        notice.stopped = true;
        CloseLocked();
        return false;
    }
    std::string withHeader;
    std::string_view block = text;
    if (!m_pendingHeader.empty()) {
        withHeader = m_pendingHeader;
        withHeader += text;
        block = withHeader;
    }
    if (block.empty()) {
        return true;
    }
    std::size_t done = 0;
    while (done < block.size()) {
        const ssize_t n = ::write(m_fd.Get(), block.data() + done, block.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            Trace(kTraceGeneral, "Ondr: fExportWrite %d bytes failed cause %d (x%x): %s",
                  static_cast<int>(block.size()), error, static_cast<unsigned>(error), std::strerror(error));
            // A block is written whole or not at all: a full disk must not leave half a row.
            if (done > 0 && ::ftruncate(m_fd.Get(), static_cast<off_t>(before)) != 0) {
                Trace(kTraceGeneral, "Ondr: fExportWrite can't cut back a partial block (err %d)", errno);
            }
            m_rowsLost += static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
            // The status turns at each run of failures; the next block tries again.
            if (!m_failing) {
                m_failing = true;
                m_events.ExportWriteFailed();
            }
            // Said once per session: a nearly full disk still takes a small row between two
            // failures, which must not say it again at every refresh.
            if (!m_failureSaid) {
                m_failureSaid = true;
                notice.boxText =
                    FormatText(LoadString(kStringExportWriteFailed), m_path.c_str(), std::strerror(error));
                if (!m_untoldFailure) {
                    m_untoldFailure = ExportWriteFailure{m_path, error};
                }
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    m_pendingHeader.clear();
    if (m_failing) {
        Trace(kTraceGeneral, "Ondr:The export stats file %s is written again, %llu rows were lost",
              m_path.c_str(), static_cast<unsigned long long>(m_rowsLost));
        m_failing = false;
        m_rowsLost = 0;
        m_events.ExportWritesResumed();
    }
    return true;
}

std::optional<ExportWriteFailure> ExportWriter::TakeWriteFailure() {
    std::lock_guard lock(m_lock);
    return std::exchange(m_untoldFailure, std::nullopt);
}

bool ExportWriter::Write(std::string_view text) {
    Notice notice;
    bool ok = false;
    {
        std::lock_guard lock(m_lock);
        ok = WriteLocked(text, notice);
    }
    Deliver(notice);
    return ok;
}

void ExportWriter::WritePeriodicRows(const ContextImage& image) {
    Notice notice;
    {
        std::lock_guard lock(m_lock);
        // First the rows the runs owe, then the refresh's time, then each connection's periodic
        // row from its live flags (sender running, receiver active: also between runs, with the
        // inactive values), checked against its run log read again after that time: nothing may
        // have been marked since the owed rows were read, a run still open must have its START row
        // written, and a look that wrote the connection's END row adds no periodic row after it (a
        // sender clears `running` only after its END is marked). So within a connection the rows
        // keep their time order. The runs of a connection not exported pass, so the log keeps none
        // of them.
        std::array<std::string, kCnxCount> owed;
        std::array<bool, kCnxCount> endWritten{};
        for (int n = 0; n < kCnxCount; ++n) {
            const auto index = static_cast<std::size_t>(n);
            const std::uint64_t endedBefore = m_written[index].ended;
            owed[index] = OwedRowsLocked(n, image, false);
            endWritten[index] = m_written[index].ended != endedBefore;
        }
        const UtcTime t = m_clock();
        std::string buffer;
        for (int n = 0; n < kCnxCount; ++n) {
            const auto index = static_cast<std::size_t>(n);
            buffer += owed[index];
            if (m_connections[index] == 0 || endWritten[index] || !PeriodicRowDueLocked(n)) {
                continue;
            }
            const CnxParameters& record = PartRecord(image, m_receiverPart, n);
            if (m_receiverPart) {
                const ReceiverCnxStatus& live = m_traffic.ReceiverStatus[index];
                if (live.active.Load() == 0) {
                    continue;
                }
                const ReceiverCnxStatus row = ReadReceiverSnapshot(m_traffic, n);
                buffer += RowHead(n, record.protocol, nullptr, t) +
                          ReceiverFields(m_statistics, row, live, record, true, Divisor(m_usedUnit.load())) +
                          "\r\n";
            } else {
                const SenderCnxStatus& live = m_traffic.SenderStatus[index];
                if (live.running.Load() == 0) {
                    continue;
                }
                const SenderCnxStatus row = ReadSenderSnapshot(m_traffic, n);
                buffer += RowHead(n, record.protocol, nullptr, t) +
                          SenderFields(m_statistics, row, live, record, true, Divisor(m_usedUnit.load())) +
                          "\r\n";
            }
        }
        // Also with nothing to write: the size is checked once per refresh.
        WriteLocked(buffer, notice);
    }
    Deliver(notice);
}

bool ExportWriter::PeriodicRowDueLocked(int n) const {
    const auto index = static_cast<std::size_t>(n);
    const WrittenRows& rows = m_written[index];
    const RunCounts now = RunCountsOf(n);
    if (!m_fd.Valid() || now.marks != rows.marks) {
        return false;
    }
    // A run open: its START row first.
    return now.started == now.ended || rows.started == now.started;
}

void ExportWriter::ResetRunsLocked() {
    for (int n = 0; n < kCnxCount; ++n) {
        const auto index = static_cast<std::size_t>(n);
        const RunCounts counts = m_receiverPart ? m_traffic.receiverRuns[index].StartKeeping()
                                                : m_traffic.senderRuns[index].StartKeeping();
        // The runs that ended before the session are not its own, nor the failures outside a run
        // before it; one still going gets its START row (and its ERROR row) again.
        m_written[index] = WrittenRows{counts.ended, counts.ended, 0, counts.failedOutside, counts.marks};
    }
}

namespace {

std::string EventFields(const std::array<std::uint8_t, kStatisticCount>& selected, const SenderCnxStatus& row,
                        const CnxParameters& record, std::uint64_t divisor) {
    return SenderFields(selected, row, row, record, false, divisor);
}

std::string EventFields(const std::array<std::uint8_t, kStatisticCount>& selected,
                        const ReceiverCnxStatus& row, const CnxParameters& record, std::uint64_t divisor) {
    return ReceiverFields(selected, row, row, record, false, divisor);
}

} // namespace

template <typename Record>
std::string ExportWriter::StatisticsRowLocked(int n, const ContextImage& image, const char* event,
                                              const Record& row, const UtcTime& t) {
    const CnxParameters& record = PartRecord(image, m_receiverPart, n);
    return RowHead(n, record.protocol, event, t) +
           EventFields(m_statistics, row, record, Divisor(m_usedUnit.load())) + "\r\n";
}

std::string ExportWriter::ErrorRowLocked(int n, const ContextImage& image, const RunFailure& failure) {
    const CnxParameters& record = PartRecord(image, m_receiverPart, n);
    return RowHead(n, record.protocol, "ERROR", UtcTimeOf(failure.at)) + "\t" + failure.message + "\r\n";
}

std::string ExportWriter::OwedRowsLocked(int n, const ContextImage& image, bool closing) {
    if (!m_fd.Valid()) {
        return {};
    }
    // One body for the records of both parts.
    const auto owed = [&]<typename Record>(RunLog<Record>& log, const Record& live) -> std::string {
        WrittenRows& rows = m_written[static_cast<std::size_t>(n)];
        const typename RunLog<Record>::Look look = log.Take(rows.ended, rows.failedOutside);
        rows.marks = look.counts.marks;
        if (m_connections[static_cast<std::size_t>(n)] == 0) {
            // A connection the session does not export: its runs and failures pass without rows
            // (a run going on passes as cut: a session that follows at once may export it).
            rows.started = look.counts.started;
            rows.ended = look.counts.started;
            rows.cut = look.counts.started > look.counts.ended ? look.counts.started : 0;
            rows.failedOutside = look.counts.failedOutside;
            return {};
        }
        std::string out;
        std::uint64_t lost = 0;
        std::uint64_t lostOutside = 0;
        auto kept = look.runs.begin();
        auto outside = look.failuresOutside.begin();
        // The failures outside a run met before run `run` began, in order; those the log dropped are
        // the numbers missing before a kept one.
        const auto failuresBefore = [&](std::uint64_t run) {
            for (; outside != look.failuresOutside.end() && outside->afterRun < run; ++outside) {
                if (outside->number > rows.failedOutside) {
                    lostOutside += outside->number - rows.failedOutside - 1;
                    out += ErrorRowLocked(n, image, outside->failure);
                    rows.failedOutside = outside->number;
                }
            }
        };
        // Every run the engine marked since the last look, in order: its START row with the values it
        // started with, its ERROR row if it failed, then its END row with the values it ended with;
        // each at the time the engine marked it.
        for (;;) {
            const std::uint64_t run = rows.started == rows.ended ? rows.started + 1 : rows.started;
            if (run > look.counts.started) {
                break;
            }
            while (kept != look.runs.end() && kept->number < run) {
                ++kept;
            }
            if (kept == look.runs.end() || kept->number != run) {
                // Dropped by the log: no row rather than another run's values.
                if (rows.started == rows.ended) {
                    const std::uint64_t last =
                        kept == look.runs.end() ? look.counts.started : kept->number - 1;
                    lost += last - rows.ended;
                    rows.started = last;
                } else if (look.counts.ended >= run) {
                    ++lost;
                } else {
                    break;
                }
                rows.ended = rows.started;
                continue;
            }
            if (rows.started == rows.ended) {
                failuresBefore(run);
                out += StatisticsRowLocked(n, image, "START", kept->start, UtcTimeOf(kept->startedAt));
                rows.started = run;
                continue;
            }
            if (kept->failure && rows.failed != run) {
                out += ErrorRowLocked(n, image, *kept->failure);
                rows.failed = run;
            }
            if (!kept->end) {
                break;
            }
            out += StatisticsRowLocked(n, image, "END", *kept->end, UtcTimeOf(kept->endedAt));
            rows.ended = run;
        }
        if (rows.started == rows.ended) {
            failuresBefore(rows.ended + 1);
        }
        if (lost > 0) {
            Trace(kTraceGeneral,
                  "Ondr:Export rows of %llu runs of %s cnx %d lost: more than %zu runs between two looks",
                  static_cast<unsigned long long>(lost), m_receiverPart ? "receiver" : "sender", n + 1,
                  RunLog<Record>::kKeptRuns);
        }
        if (lostOutside > 0) {
            Trace(kTraceGeneral,
                  "Ondr:Export rows of %llu failures outside a run of %s cnx %d lost: more than %zu failures "
                  "between two looks",
                  static_cast<unsigned long long>(lostOutside), m_receiverPart ? "receiver" : "sender", n + 1,
                  RunLog<Record>::kKeptRuns);
        }
        if (closing && rows.started > rows.ended) {
            // The run goes on past the session: its END row holds the values it has now, at the close's
            // time (its final ones and its end's time when it ended meanwhile), and the next session
            // starts with its START row.
            const Record now = live;
            const typename RunLog<Record>::Look again = log.Take(rows.ended, rows.failedOutside);
            const auto own = std::find_if(again.runs.begin(), again.runs.end(),
                                          [&](const auto& r) { return r.number == rows.started; });
            if (own != again.runs.end() && own->failure && rows.failed != own->number) {
                out += ErrorRowLocked(n, image, *own->failure);
                rows.failed = own->number;
            }
            if (own != again.runs.end() && own->end) {
                out += StatisticsRowLocked(n, image, "END", *own->end, UtcTimeOf(own->endedAt));
            } else {
                out += StatisticsRowLocked(n, image, "END", now, m_clock());
                rows.cut = rows.started;
            }
            rows.ended = rows.started;
        }
        return out;
    };
    const auto index = static_cast<std::size_t>(n);
    return m_receiverPart ? owed(m_traffic.receiverRuns[index], m_traffic.ReceiverStatus[index])
                          : owed(m_traffic.senderRuns[index], m_traffic.SenderStatus[index]);
}

RunCounts ExportWriter::RunCountsOf(int n) const {
    const auto index = static_cast<std::size_t>(n);
    return m_receiverPart ? m_traffic.receiverRuns[index].Counts() : m_traffic.senderRuns[index].Counts();
}

void ExportWriter::IncludeRunsAfter(int n, RunCounts before) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    std::lock_guard lock(m_lock);
    IncludeRunsAfterLocked(n, before);
}

void ExportWriter::IncludeRunsAfterLocked(int n, RunCounts before) {
    WrittenRows& rows = m_written[static_cast<std::size_t>(n)];
    if (!m_fd.Valid() || rows.started != rows.ended) {
        return;
    }
    rows.started = std::min(rows.started, before.ended);
    rows.ended = rows.started;
    rows.failedOutside = std::min(rows.failedOutside, before.failedOutside);
}

bool ExportWriter::WriteRunRows(int n, const ContextImage& image) {
    if (n < 0 || n >= kCnxCount) {
        return false;
    }
    Notice notice;
    bool started = false;
    {
        std::lock_guard lock(m_lock);
        const std::uint64_t startedBefore = m_written[static_cast<std::size_t>(n)].started;
        const std::string rows = OwedRowsLocked(n, image, false);
        if (rows.empty()) {
            return false;
        }
        started = m_written[static_cast<std::size_t>(n)].started != startedBefore;
        WriteLocked(rows, notice);
    }
    Deliver(notice);
    return started;
}

bool ExportWriter::CloseWithEndRows(const ContextImage& image, bool nextFollows) {
    Notice notice;
    bool wasOpen = false;
    {
        std::lock_guard lock(m_lock);
        wasOpen = m_fd.Valid();
        if (wasOpen) {
            std::string rows;
            for (int n = 0; n < kCnxCount; ++n) {
                rows += OwedRowsLocked(n, image, true);
            }
            if (!rows.empty()) {
                WriteLocked(rows, notice);
            }
        }
        // A limit the last rows reached closed the file already, and let the runs go.
        CloseLocked(nextFollows);
    }
    // The close is the part's own wish: a limit reached by the last rows only tells the user.
    notice.stopped = false;
    Deliver(notice);
    return wasOpen;
}

} // namespace ondara
