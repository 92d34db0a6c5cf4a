// Context files: the loader with its size and version checks and the conversion of every older
// layout, the whole load as File Open runs it (rows, interface texts), the checks and texts that
// read the loaded records, and the save, which must give back what was loaded.
//
// An input that is not a context file's size is loaded as it is (and refused), then laid into a
// file of the layout its first byte picks, so that small inputs reach every converter.

#include "fuzz/fuzz_support.h"
#include "main_program/core/address.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_conversion.h"
#include "main_program/core/context_file.h"
#include "main_program/core/context_state.h"
#include "main_program/core/default_context.h"
#include "main_program/core/destination_check.h"
#include "main_program/core/formatting.h"
#include "main_program/core/law_range.h"
#include "main_program/core/readiness.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <netdb.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using namespace ondara;

constexpr std::uint32_t kVersions[] = {0x01000000, 0x20100000,        0x20200000,     0x20300000,
                                       0x20320000, kContextVersion26, kContextVersion};

class TempFiles final {
public:
    TempFiles() {
        const char* base = std::getenv("TMPDIR");
        char pattern[] = "ondara-context-fuzz-XXXXXX";
        const std::string folder =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + pattern;
        std::vector<char> name(folder.begin(), folder.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) {
            fuzz::Fail("cannot create a temporary folder");
        }
        m_folder = name.data();
    }
    ~TempFiles() {
        unlink(Input().c_str());
        unlink(Saved().c_str());
        rmdir(m_folder.c_str());
    }
    std::string Input() const { return m_folder + "/input.ctx"; }
    std::string Saved() const { return m_folder + "/saved.ctx"; }

private:
    std::string m_folder;
};

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ONDARA_FUZZ_CHECK(fd >= 0);
    ONDARA_FUZZ_CHECK(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    close(fd);
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    std::vector<std::uint8_t> bytes(sizeof(ContextImage) + 1);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ONDARA_FUZZ_CHECK(fd >= 0);
    const ssize_t n = read(fd, bytes.data(), bytes.size());
    close(fd);
    ONDARA_FUZZ_CHECK(n >= 0);
    bytes.resize(static_cast<std::size_t>(n));
    return bytes;
}

// Numeric addresses only: no name query may leave the machine.
const AddressResolver& NumericResolver() {
    static const AddressResolver resolver{
        [](const char* host, const char* service, const addrinfo* hints, addrinfo** result) {
            addrinfo numeric = hints != nullptr ? *hints : addrinfo{};
            numeric.ai_flags |= AI_NUMERICHOST | AI_NUMERICSERV;
            return getaddrinfo(host, service, &numeric, result);
        },
        [](addrinfo* result) { freeaddrinfo(result); }};
    return resolver;
}

// No engine here: every connection is idle and a refusal goes nowhere else.
class IdleSenders final : public SenderStatusAccess {
public:
    SenderRunState RunState(int /*n*/) const override { return {}; }
    void ReportRefusal(int /*n*/, std::string_view /*text*/) override {}
};

// The program around the loader: no pages, connections, exports, scenario or window; file
// serving stops when asked, and the file dialogs are cancelled.
class NoProgram final : public ContextServices, public CnxPageServices {
public:
    bool AnyConnectionActive() override { return false; }
    bool ScenarioRunning() override { return false; }
    bool SessionEnding() override { return false; }
    bool AutomationLoadPartIsSender() override { return false; }
    void SetAutomationError(bool, const std::string&) override {}
    void SetAutoCompleteActive(bool) override {}
    bool StopFileReceivingThread(bool) override { return true; }
    void StartFileReceivingThreadIfStopped() override {}
    void ClearFileReceivingStop() override {}
    bool CloseReceiverExportFile() override { return false; }
    bool CloseSenderExportFile() override { return false; }
    void SetRowInterfaceAddresses(bool, int, const InterfaceTextAddresses&) override {}
    void LoadRows(bool) override {}
    void InitSenderStatisticsFromContext() override {}
    void InitGraphControls() override {}
    void FillScenarioSenderPage() override {}
    void SetMainWindowTitle(const std::string&) override {}
    void ResetStartStopButtons() override {}
    void AddRecentContext(const std::string&) override {}
    std::optional<std::string> ChooseOpenPath() override { return std::nullopt; }
    std::optional<std::string> ChooseSavePath(const std::string&) override { return std::nullopt; }
    void SenderRowChecked(int, bool) override {}
    void ReceiverRowChecked(int, bool) override {}
    void RefreshSenderStatisticsRow(int) override {}
};

NoProgram g_program;

void UseLoadedImage(ContextState& state) {
    IdleSenders senders;
    ContextImage& image = state.LiveContextImage;
    CnxRows& rows = state.rows;
    const bool recordHistory = state.AutoCompleteActive.load();
    for (int n = 0; n < kCnxCount; ++n) {
        LoadRowFromRecord(false, n, image, rows);
        LoadRowFromRecord(true, n, image, rows);
        CheckDestination(n, true, image, rows, recordHistory, g_program, senders, NumericResolver());
        CheckRowAddress(n, true, image, rows, recordHistory, g_program, NumericResolver());
        IsSenderCnxReady(n, image, rows, senders);
        std::int32_t code = 0;
        CheckReceiverCnx(n, &code, image, rows, senders);
    }
    CanUseSCTPOnSender(image, senders);
    CanUseSCTPOnReceiver(image, rows);
    const struct {
        LawDefinition* table;
        LawKind kind;
    } tables[] = {{image.StartTimeLaws, kLawKindStartTime},
                  {image.VolumeLaws, kLawKindVolume},
                  {image.InterPacketDelayLaws, kLawKindDelay}};
    for (const auto& t : tables) {
        for (int i = 0; i < kLawCount; ++i) {
            LawDefinition law = t.table[i];
            LawMinimum(law.parameters);
            LawMaximum(law.parameters);
            FormatLawRange(law.parameters, t.kind, 0);
            FormatLawTitle(law, t.kind, 0);
        }
    }
    ContextTitle(state, g_program);
}

// A loaded file saves to bytes that load back to the same image; a current file saves back
// byte for byte.
void CheckSaveRoundTrip(const TempFiles& files, const std::vector<std::uint8_t>& file) {
    auto image = std::make_unique<ContextImage>();
    if (LoadContext(files.Input(), *image, 0).error != ContextLoadError::None) {
        return;
    }
    ONDARA_FUZZ_CHECK(SaveContextFile(files.Saved(), *image));
    const std::vector<std::uint8_t> saved = ReadWholeFile(files.Saved());
    ONDARA_FUZZ_CHECK(saved.size() == sizeof(ContextImage));
    ONDARA_FUZZ_CHECK(std::memcmp(saved.data(), image.get(), sizeof(ContextImage)) == 0);
    if (file.size() == sizeof(ContextImage)) {
        ONDARA_FUZZ_CHECK(saved == file);
    }
    auto again = std::make_unique<ContextImage>();
    ONDARA_FUZZ_CHECK(LoadContext(files.Saved(), *again, 0).error == ContextLoadError::None);
    ONDARA_FUZZ_CHECK(std::memcmp(again.get(), image.get(), sizeof(ContextImage)) == 0);
}

void Load(const TempFiles& files, const std::vector<std::uint8_t>& file, std::uint8_t how) {
    // Every input starts from a fresh program, so that a finding replays on its own.
    static ContextState state;
    FillDefaultContext(state.LiveContextImage, 0);
    state.rows.Reset();
    WriteFile(files.Input(), file);
    const bool partial = (how & 0x10) != 0;
    const bool senderPart = (how & 0x20) != 0;
    if (ReadContextFile(state, g_program, files.Input(), true, partial, senderPart, [](RunTimeReset /*what*/) {})) {
        UseLoadedImage(state);
    }
    CheckSaveRoundTrip(files, file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool traced = (fuzz::FormatAllTraceLines(), true);
    (void)traced;
    static TempFiles files;
    const std::vector<std::uint8_t> raw(data, data + size);
    if (IsContextFileSize(size) || size == 0) {
        Load(files, raw, size > 4 ? data[4] : 0);
        return 0;
    }
    WriteFile(files.Input(), raw);
    auto refused = std::make_unique<ContextImage>();
    ONDARA_FUZZ_CHECK(LoadContext(files.Input(), *refused, 0).error == ContextLoadError::Size);
    const std::uint8_t how = data[0];
    const std::uint32_t version = kVersions[(how & 0x0f) % std::size(kVersions)];
    std::vector<std::uint8_t> file(ContextFileSizeForVersion(version), 0);
    std::memcpy(file.data(), &version, sizeof version);
    std::memcpy(file.data() + sizeof version, data + 1, std::min(size - 1, file.size() - sizeof version));
    Load(files, file, how);
    return 0;
}
