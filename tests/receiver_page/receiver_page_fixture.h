#pragma once

// A shown "Receiver - Traffic + Statistics" page over a context of the test's own, with the
// program's work (engine, refresh, export) behind it, driven through real key and mouse events.
// Every row starts in Disable mode and the file-downloading port is a port of the test's own, so
// only the rows a test sets up take part.

#include "common/text_field.h"
#include "common/widgets/my_edit.h"
#include "main_program/controls/arrow_static.h"
#include "main_program/controls/skin_button.h"
#include "main_program/controls/start_stop_captions.h"
#include "main_program/core/default_context.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/receiver_control.h"
#include "main_program/engine/second_ring.h"
#include "main_program/engine/traffic_history.h"
#include "main_program/main_window/main_job.h"
#include "main_program/pages/receiver_page.h"
#include "main_program/pages/receiver_row_widgets.h"
#include "main_program/statistics/widgets/statistics_lists.h"
#include "main_program/statistics/widgets/statistics_lists_registry.h"
#include "tests/pages_rules/pages_fixture.h"
#include "tests/support/quiet_context.h"
#include "tests/support/test_net.h"

#include "main_program/engine/traffic_state.h"
#include "tests/support/fake_dialog_openers.h"
#include "tests/support/gui_test.h"
#include "tests/support/header_menus.h"
#include "tests/support/recording_help.h"
#include "tests/support/show_alone.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>

namespace ondara::test {

// An owned socket descriptor.
class Socket final {
public:
    explicit Socket(int fd = -1) : m_fd(fd) {}
    ~Socket() { Reset(); }
    Socket(Socket&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Socket& operator=(Socket&& other) noexcept {
        if (this != &other) {
            Reset();
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    void Reset() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = -1;
    }
    int Fd() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

inline sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A socket bound to 127.0.0.1 and a port the system chose (listening for TCP); its port is then
// held for the test, and the test can free it to hand it to a row.
inline Socket BoundSocket(int type, int* port) {
    Socket s(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    sockaddr_in a = Loopback(0);
    if (::bind(s.Fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        return Socket();
    }
    if (type == SOCK_STREAM) {
        ::listen(s.Fd(), 4);
    }
    socklen_t length = sizeof a;
    ::getsockname(s.Fd(), reinterpret_cast<sockaddr*>(&a), &length);
    *port = ntohs(a.sin_port);
    return s;
}

inline Socket ConnectTcp(int port) {
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a = Loopback(port);
    if (::connect(s.Fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        return Socket();
    }
    return s;
}

class ReceiverPageFixture : public testing::Test {
protected:
    ReceiverPageFixture() {
        FillDefaultContext(image, 0);
        // The offscreen platform activates the completion list's window when it shows, which
        // takes the focus from the field being typed into; the lists are the controls' tests' part.
        image.autoCompleteEnabled = 0;
        context->AutoCompleteActive = false;
        image.fileTransferPort = FreePort();
        DisableReceiverRows(image);
        context->guiReady = true;
    }
    ~ReceiverPageFixture() override {
        if (job != nullptr) {
            job->AttachReceiverPage(nullptr);
        }
        page.reset();
        job.reset(); // stops the receiver and joins its threads
    }

    void Show() {
        job = std::make_unique<MainJob>(*context, settings, automation, *interfaceSource, *rights);
        ClearAllCnxStatus(job->Traffic());
        page = std::make_unique<CReceiver>(job->State(), *job, openers, help, statisticsLists, nullptr,
                                           NoDnsResolver());
        job->AttachReceiverPage(page.get());
        test::ShowAtSizeHint(*page);
        page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
        job->LoadRows(false);
        QApplication::processEvents();
    }

    template <typename T> T* Find(const QString& name) const {
        T* w = page->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QLineEdit* Address(int n) const { return Find<QLineEdit>(Numbered("address", n)); }
    QLineEdit* Port(int n) const { return Find<QLineEdit>(Numbered("port", n)); }
    QComboBox* Protocol(int n) const { return Find<QComboBox>(Numbered("protocol", n)); }
    QComboBox* Mode(int n) const { return Find<QComboBox>(Numbered("mode", n)); }
    QPushButton* Browse(int n) const { return Find<QPushButton>(Numbered("browse", n)); }
    QAbstractButton* InterfaceButton(int n) const { return Find<QAbstractButton>(Numbered("interface", n)); }
    QLabel* Label(int n) const { return Find<QLabel>(QStringLiteral("label%1").arg(1740 + n)); }
    QLineEdit* Header(HeaderMenu menu) const {
        return Find<QLineEdit>(QStringLiteral("header%1").arg(kHeaderMenuTitles[static_cast<int>(menu)]));
    }
    CnxParameters& Record(int n) { return image.ReceiverCnx[n]; }
    // Once shown: the job's traffic.
    ReceiverCnxStatus& Status(int n) { return job->Traffic().ReceiverStatus[static_cast<std::size_t>(n)]; }
    const StatisticsRowView& ListRow(int n) const { return page->StatisticsList()->RowView(n); }

    // The user's way: click into the field, select its text, type, leave with Tab.
    void Type(QLineEdit* edit, const QString& text) { TypeInto(page.get(), edit, text); }
    void Leave(QLineEdit* edit) { LeaveField(edit); }
    // Picks an item of a row's list with the keyboard, as CBN_SELCHANGE comes from the user.
    void Choose(QComboBox* box, int index) { ChooseItem(box, index); }
    // A row set up through its controls: port, protocol (0 TCP, 1 UDP) and mode.
    void SetRow(int n, int port, int protocol, int mode) {
        Type(Port(n), QString::number(port));
        Leave(Port(n));
        Choose(Protocol(n), protocol);
        Choose(Mode(n), mode);
    }
    void Click(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    void ClickPageAt(QWidget* w) { test::ClickPageAt(page.get(), w); }
    QImage Grab() const { return page->grab().toImage(); }

    std::unique_ptr<ContextState> context = std::make_unique<ContextState>();
    ContextImage& image = context->LiveContextImage;
    MainSettings settings;
    AutomationState automation;
    SystemInterfaceSource systemInterfaces;
    // The system's unless the test lists its own before Show().
    InterfaceSource* interfaceSource = &systemInterfaces;
    // The test process's own unless the test hands others before Show().
    platform::NetworkRights* rights = &test::OwnRights();
    FakeDialogOpeners openers;
    RecordingHelp help;
    StatisticsListsRegistry statisticsLists;
    std::unique_ptr<MainJob> job;
    std::unique_ptr<CReceiver> page;
};

} // namespace ondara::test
