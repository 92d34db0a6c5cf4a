// The texts a user must read, whole on laptop screens that the run's window manager frames, on the way the
// user reaches them: the Getting Started step reached again through Back, and a row's interface dialog once
// an interface with a long name and two addresses is picked. Each window is checked as it opens and at the
// smallest size the window manager lets it take.

#include "main_program/controls/html_static.h"
#include "main_program/controls/visual_style.h"
#include "main_program/core/context_state.h"
#include "main_program/core/default_context.h"
#include "main_program/main_window/getting_started_wizard.h"
#include "main_program/pages/config_cnx_dialog.h"
#include "tests/readiness/cnx_fixture.h"
#include "tests/support/config_cnx_builders.h"
#include "tests/support/fake_interfaces.h"
#include "tests/support/recording_help.h"
#include "tests/support/whole_texts.h"
#include "tests/support/window_table.h"
#include "tests/x11/x11_session.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace ondara {
namespace {

using test::CutTexts;
using test::XvfbDisplay;
using testing::IsEmpty;

constexpr int kWaitMs = 20000;

std::string Picture(const std::string& name, QSize screen) {
    std::filesystem::create_directories(ONDARA_GALLERY_DIR);
    return ONDARA_GALLERY_DIR "/" + name + "-" + std::to_string(screen.width()) + "x" +
           std::to_string(screen.height()) + ".png";
}

// Clicks the middle of a control through the X server, as the user does.
bool ClickOn(const XvfbDisplay& display, const QWidget& control) {
    const QWidget* window = control.window();
    return display.Click(window->winId(), control.mapTo(window, control.rect().center()));
}

bool FramedInside(const XvfbDisplay& display, const QWidget& window, QSize screen) {
    return QTest::qWaitFor(
        [&] {
            const QRect frame = test::FrameOf(display, window.winId());
            return !frame.isEmpty() && QRect(QPoint(0, 0), screen).contains(frame);
        },
        kWaitMs);
}

// The HTML texts that leave out part of their text: what a control as wide and high enough for any
// text draws, the control itself does not.
std::vector<std::string> CutHtmlTexts(const QWidget& window) {
    std::vector<std::string> cut;
    for (const CXHTMLStatic* html : window.findChildren<CXHTMLStatic*>()) {
        if (!html->isVisibleTo(&window) || html->text().isEmpty()) {
            continue;
        }
        CXHTMLStatic whole([](const QUrl&) { return false; });
        whole.setFont(html->font());
        whole.setText(html->text());
        whole.setFixedSize(html->width(), 100000);
        const std::size_t drawn = html->Layout().items.size();
        const std::size_t parts = whole.Layout().items.size();
        if (drawn != parts) {
            cut.push_back(html->objectName().toStdString() + " \"" + html->text().toStdString() +
                          "\" draws " + std::to_string(drawn) + " of its " + std::to_string(parts) +
                          " parts at " + std::to_string(html->width()) + "x" +
                          std::to_string(html->height()));
        }
    }
    return cut;
}

// The window's texts, as it opened and at the smallest size the window manager gives it; with
// `keep`, the screen in both into the gallery.
void ExpectWholeTexts(const XvfbDisplay& display, QWidget& window, QSize screen, const std::string& name,
                      bool keep = true) {
    ASSERT_TRUE(FramedInside(display, window, screen)) << name << " is not framed inside the screen";
    QApplication::processEvents();
    if (keep) {
        test::SaveDrawn(display, window.winId(), Picture(name, screen));
    }
    EXPECT_THAT(CutTexts(window), IsEmpty()) << name << " as it opened";
    EXPECT_THAT(CutHtmlTexts(window), IsEmpty()) << name << " as it opened";

    test::AtSmallestSize(display, window, name, [&] {
        if (keep) {
            test::SaveDrawn(display, window.winId(), Picture(name + "-smallest", screen));
        }
        EXPECT_THAT(CutTexts(window), IsEmpty()) << name << " at its smallest size";
        EXPECT_THAT(CutHtmlTexts(window), IsEmpty()) << name << " at its smallest size";
    });
}

class WholeTexts : public testing::TestWithParam<QSize> {};

// Each of the wizard's modal dialogs as it opens in turn: the dialog the step waits for, and what
// the user does there once the window manager has framed it.
struct WizardStep {
    QWidget* dialog;
    std::function<void(QWidget&)> act;
};

// Plays the steps on the dialogs of a run; a step that does not come within the bound fails the
// test and ends the run.
class StepPlayer final : public QObject {
public:
    StepPlayer(const XvfbDisplay& display, std::vector<WizardStep> steps)
        : m_display(display), m_steps(std::move(steps)) {
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start(20);
        m_started = std::chrono::steady_clock::now();
    }
    std::size_t Played() const { return m_next; }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (m_next == m_steps.size()) {
            m_timer.stop();
            return;
        }
        if (std::chrono::steady_clock::now() - m_started > std::chrono::seconds(60)) {
            ADD_FAILURE() << "step " << m_next + 1 << ", on "
                          << m_steps[m_next].dialog->metaObject()->className() << ", never came";
            m_next = m_steps.size();
            if (modal != nullptr) {
                QMetaObject::invokeMethod(modal, "reject");
            }
            return;
        }
        if (modal == nullptr || modal != m_steps[m_next].dialog ||
            test::FrameOf(m_display, modal->winId()).isEmpty()) {
            return;
        }
        m_timer.stop();
        m_steps[m_next++].act(*modal);
        m_started = std::chrono::steady_clock::now();
        m_timer.start();
    }

    const XvfbDisplay& m_display;
    std::vector<WizardStep> m_steps;
    std::size_t m_next = 0;
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_started;
};

class NoActions final : public GettingStartedActions {
public:
    void SaveStartingMode() override {}
    void ResetContext() override {}
    void SetUpReceiver(std::int32_t) override {}
    void SetUpSender(const std::string&, std::int32_t) override {}
};

// Help > Getting Started > Yes > Next Step (one PC) > < Back > "I use two PCs" > Next Step >
// Sender > Next Step: the sending step, opened before for one PC, now for two.
TEST_P(WholeTexts, TheGettingStartedStepReachedAgainThroughBack) {
    const QSize screen = GetParam();
    test::OnLaptopScreen(
        screen, [] { UseProgramStyle(); },
        [&](const XvfbDisplay& display) {
            ContextImage image;
            FillDefaultContext(image, 0);
            QtGettingStartedDialogs dialogs(image, nullptr);
            const auto click = [&](QWidget* control) { ASSERT_TRUE(ClickOn(display, *control)); };
            // Every step's texts on the way, then what the user does there.
            const auto step = [&](QWidget* dialog, const char* name, std::function<void()> act) {
                return WizardStep{dialog, [&display, screen, name, act](QWidget& shown) {
                                      ExpectWholeTexts(display, shown, screen, name, false);
                                      act();
                                  }};
            };
            StepPlayer player(display,
                              {
                                  step(&dialogs.Opening(), "opening question",
                                       [&] { click(dialogs.Opening().YesButton()); }),
                                  step(&dialogs.MonoOrMulti(), "one PC or two",
                                       [&] { click(dialogs.MonoOrMulti().NextButton()); }),
                                  step(&dialogs.Start(), "sending step for one PC",
                                       [&] { click(dialogs.Start().BackButton()); }),
                                  step(&dialogs.MonoOrMulti(), "one PC or two again",
                                       [&] {
                                           click(dialogs.MonoOrMulti().TwoPcRadio());
                                           ASSERT_TRUE(QTest::qWaitFor([&] {
                                               return dialogs.MonoOrMulti().TwoPcRadio()->isChecked();
                                           }));
                                           click(dialogs.MonoOrMulti().NextButton());
                                       }),
                                  step(&dialogs.Role(), "role",
                                       [&] {
                                           ASSERT_TRUE(dialogs.Role().SenderRadio()->isChecked());
                                           click(dialogs.Role().NextButton());
                                       }),
                                  {&dialogs.Start(),
                                   [&](QWidget& shown) {
                                       ExpectWholeTexts(display, shown, screen,
                                                        "getting_started_3_send_two_pcs_after_back");
                                       click(dialogs.Start().QuitButton());
                                   }},
                              });
            NoActions actions;
            RunGettingStarted(dialogs, actions, true, false);
            EXPECT_EQ(player.Played(), 6u) << "the run ended early";
        });
}

// A sender row's dialog; the user picks the interface with the long name and both addresses.
TEST_P(WholeTexts, TheInterfaceDialogAfterALongInterfaceWithTwoAddressesIsPicked) {
    const QSize screen = GetParam();
    test::OnLaptopScreen(
        screen, [] { UseProgramStyle(); },
        [&](const XvfbDisplay& display) {
            ContextState context;
            FillDefaultContext(context.LiveContextImage, 0);
            CnxParameters& record = context.LiveContextImage.SenderCnx[2];
            test::SourcePortRow(record);
            test::FakeInterfaces interfaces = test::LaptopWithLongInterfaceName();
            RowInterfaceValues values;
            test::RecordingHelp help;
            CConfigCnx dialog(2, record, values, false, interfaces, context.ipv6Available, help, nullptr,
                              test::NoDnsResolver());
            dialog.show();
            ASSERT_TRUE(FramedInside(display, dialog, screen));

            // The list opened with a click, the interface clicked in it.
            QComboBox& list = *dialog.InterfaceList();
            const int item = list.findText(QLatin1String(test::kLongInterfaceName), Qt::MatchStartsWith);
            ASSERT_GT(item, 0);
            ASSERT_TRUE(ClickOn(display, list));
            QAbstractItemView& view = *list.view();
            ASSERT_TRUE(QTest::qWaitFor([&] { return view.isVisible(); }, kWaitMs))
                << "the list did not open";
            QWidget& popup = *view.window();
            const QPoint at =
                view.viewport()->mapTo(&popup, view.visualRect(list.model()->index(item, 0)).center());
            ASSERT_TRUE(display.Click(popup.winId(), at));
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return list.currentIndex() == item && !view.isVisible(); }, kWaitMs));
            ASSERT_THAT(dialog.SummaryText(1906).toStdString(), testing::HasSubstr("fe24:e44e)"));

            ExpectWholeTexts(display, dialog, screen, "config_cnx_long_interface");
            dialog.close();
        });
}

INSTANTIATE_TEST_SUITE_P(LaptopScreens, WholeTexts, testing::Values(QSize(1024, 600), QSize(1366, 768)),
                         [](const testing::TestParamInfo<QSize>& info) {
                             return std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

} // namespace
} // namespace ondara
