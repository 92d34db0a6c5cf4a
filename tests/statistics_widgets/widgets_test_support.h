#pragma once

// What the statistics pages' offscreen tests share: the real program job (engine, sender control,
// statistics state) with its one-second tick, loopback peers, waiting on the event loop with a
// bound, clicks, and the gallery.

// The job's engine headers come before any Qt header: one of them names a member "signals".
#include "main_program/main_window/main_job.h"

#include "common/prompt.h"
#include "common/text_field.h"
#include "common/widgets/color_ref.h"
#include "main_program/controls/start_stop_captions.h"
#include "main_program/core/context_state.h"
#include "main_program/core/default_context.h"
#include "main_program/core/units.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/engine_hooks.h"
#include "main_program/statistics/widgets/statistics_lists_registry.h"
#include "platform/clock.h"
#include "tests/statistics/statistics_test_support.h"
#include "tests/support/fake_context_services.h"
#include "tests/support/loopback_sinks.h"
#include "tests/support/recording_help.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace ondara::test {

// The scenario question of pages built without a program: none runs.
inline bool NoScenario() {
    return false;
}

// The export dialog's Browse where a test does not browse: the user cancels.
inline std::optional<std::string> NoFileChosen(QWidget* /*parent*/, const std::string& /*initialPath*/) {
    return std::nullopt;
}

// Processes events until `done` holds or `timeoutMs` passed; the result of `done` at the end.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 15000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
    return true;
}

// A click on a check box or radio button, on its mark (its middle may be past its text).
inline void ClickMark(QWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
}

inline QImage Render(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline ColorRef PixelAt(const QImage& image, int x, int y) {
    return ColorRefOf(image.pixelColor(x, y));
}

// The gallery keeps one picture per window for review.
inline void Keep(QWidget& w, const char* name) {
    const QString dir = QStringLiteral(ONDARA_GALLERY_DIR);
    QDir().mkpath(dir);
    Render(w).save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// The program's job as the main window holds it, with the window's one-second tick; the default
// context with one-second refresh and averaging, every receiver row disabled.
class LiveJob {
public:
    // `rights`: the program's network rights, which outlive the job.
    explicit LiveJob(platform::NetworkRights& rights = test::OwnRights()) {
        context.usedUnit = 0;
        FakeContextServices services;
        // The job below clears its fresh traffic state once the image is complete, as a load does.
        InitDefaultContext(image, 0, services, [](RunTimeReset) {});
        image.refreshPeriod = 1;
        image.samplingPeriod = 1;
        image.udpEchoWait = 1;
        image.tcpEchoWait = 1;
        for (CnxParameters& r : image.ReceiverCnx) {
            r.receiverMode = kReceiverDisable;
        }
        context.guiReady = true;
        job = std::make_unique<MainJob>(context, settings, automation, interfaces, rights);
        job->RunTimeStatusReset()(RunTimeReset::AllStatistics); // nothing measured yet: "N/A"
        m_tick.setInterval(1000);
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            job->Tick(platform::MonotonicNs() / 1000000u);
            ++ticks;
        });
        job->Tick(platform::MonotonicNs() / 1000000u);
        m_tick.start();
    }
    ~LiveJob() {
        m_tick.stop();
        job->Shutdown();
        job.reset();
    }

    // Sender row n: UDP packets of `size` bytes every `delayMs` to 127.0.0.1:port, for ever.
    void SenderUdpRow(int n, int port, int size = 1000, int delayMs = 1) {
        CnxParameters& c = image.SenderCnx[n];
        CopyText(c.address, "127.0.0.1");
        c.port = port;
        c.protocol = kProtocolUdp;
        c.generator.generatorType = 1;
        c.generator.packetCount = 0;
        c.generator.sizeFixed = size;
        c.generator.delayFixed = delayMs;
    }
    void LoadSenderRows() { job->LoadRows(true); }
    // The status record of sender row n in the job's traffic.
    SenderCnxStatus& Sender(int n) { return job->Traffic().SenderStatus[static_cast<std::size_t>(n)]; }

    std::unique_ptr<ContextState> ownedContext = std::make_unique<ContextState>();
    ContextState& context = *ownedContext;
    ContextImage& image = context.LiveContextImage;
    CnxRows& rows = context.rows;
    RecordingPrompt prompt;
    MainSettings settings;
    // Automation's marks as the job reads them; a test sets the scenario mark here.
    AutomationState automation;
    SystemInterfaceSource interfaces;
    // The guide the pages built on the job show.
    RecordingHelp help;
    // The statistics lists of the pages built on the job, as the program holds them.
    StatisticsListsRegistry lists;
    std::unique_ptr<MainJob> job;
    std::atomic<int> ticks{0};

private:
    QTimer m_tick;
};

} // namespace ondara::test
