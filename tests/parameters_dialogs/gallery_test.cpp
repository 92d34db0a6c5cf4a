// Renders the parameter dialogs in realistic states into the build's gallery folder for review.

#include "common/text_field.h"
#include "common/widgets/window_fit.h"
#include "main_program/controls/visual_style.h"
#include "main_program/core/default_context.h"
#include "main_program/parameters/automatic_dialog.h"
#include "main_program/parameters/unitary_dialog.h"
#include "tests/parameters_dialogs/dialog_test_support.h"
#include "tests/support/fake_dialog_openers.h"
#include "tests/support/recording_help.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QPushButton>
#include <functional>
#include <memory>

namespace ondara {
namespace {

// Shows the window, enlarges it when its content scrolls, and writes a picture of it as PNG. A
// failed assertion in here ends Save but not the test that called it, which goes on with its own
// checks.
void Save(QWidget& window, const char* name) {
    test::ShowActive(window);
    // The test screen is smaller than the row parameters dialog, which then scrolls: the picture
    // shows all of it, as on a large screen.
    if (auto* content = window.findChild<QWidget*>(QStringLiteral("windowContent"))) {
        // The larger of the two hints counts in each direction: 900 x 500 preferred and 700 x 600
        // minimum give 900 x 600.
        window.resize(
            AroundScrollingContent(window, content->sizeHint().expandedTo(content->minimumSizeHint())));
    }
    // The new size has to reach the layout before the window is grabbed.
    QApplication::processEvents();
    // Creates missing parent folders too, and a folder that already exists is no failure.
    QDir().mkpath(QStringLiteral(ONDARA_PARAMETERS_GALLERY_DIR));
    const QString path = QStringLiteral(ONDARA_PARAMETERS_GALLERY_DIR "/") + QLatin1String(name);
    ASSERT_TRUE(window.grab().save(path, "PNG")) << path.toStdString();
    EXPECT_GT(QFileInfo(path).size(), 0);
}

class Gallery : public ::testing::Test {
protected:
    Gallery() {
        UseProgramStyle();
        FillDefaultContext(image, 0);
    }

    // The setup function edits the record inside the image before the dialog is built from it. The
    // row cnx counts from 0, and sender selects the sender or the receiver table.
    void Unitary(int cnx, bool sender, const char* name, const std::function<void(CnxParameters&)>& setup) {
        CnxParameters& record = sender ? image.SenderCnx[cnx] : image.ReceiverCnx[cnx];
        setup(record);
        UnitaryParametersDialog dialog(image, openers, help, cnx, sender);
        Save(dialog, name);
        // An enabled OK shows that the values in the picture form a setting the dialog accepts.
        EXPECT_TRUE(dialog.OkButton()->isEnabled()) << name;
    }

    std::unique_ptr<ContextImage> m_image = std::make_unique<ContextImage>();
    ContextImage& image = *m_image;
    test::FakeDialogOpeners openers;
    test::RecordingHelp help;
};

TEST_F(Gallery, UnitaryTcpWithAThroughputLimit) {
    Unitary(0, true, "unitary_tcp.png", [](CnxParameters& c) {
        c.protocol = kProtocolTcp;
        TrafficGeneratorParameters& g = c.generator;
        g.contentMode = 1;
        g.rttHeader = 1;
        g.useBitRate = 1;
        g.bitRate = 2000;
        g.adjustDelay = 1;
        g.packetCount = 5000;
    });
}

TEST_F(Gallery, UnitaryUdpWithRandomSizes) {
    Unitary(2, true, "unitary_udp.png", [](CnxParameters& c) {
        c.protocol = kProtocolUdp;
        TrafficGeneratorParameters& g = c.generator;
        g.packetCount = 1000;
        g.contentMode = 3;
        g.sizeMode = 1;
        g.sizeRandomMin = 200;
        g.delayMode = 2;
        g.delayAlternate1 = 5;
        g.delayAlternate2 = 20;
        // The dialog's fields for this value and the next are hexadecimal, so 2E stands for 46 and
        // 40 for 64.
        g.dscp = 0x2E;
        g.ttl = 0x40;
    });
}

TEST_F(Gallery, UnitaryIcmpSender) {
    Unitary(4, true, "unitary_icmp.png", [](CnxParameters& c) {
        c.protocol = kProtocolIcmp;
        TrafficGeneratorParameters& g = c.generator;
        g.packetCount = 10;
        g.sizeFixed = 56;
        g.delayFixed = 1000;
        g.usePacketRate = 1;
        g.packetRate = 2;
    });
}

TEST_F(Gallery, UnitaryIpv6WithLaws) {
    Unitary(1, true, "unitary_ipv6.png", [](CnxParameters& c) {
        c.protocol = kProtocolUdp;
        c.ipv6Destination = 1;
        TrafficGeneratorParameters& g = c.generator;
        // Type 0 takes the amount of data from volumeLaw, as delayMode 4 below takes the delay
        // from delayLaw.
        g.generatorType = 0;
        g.volumeLaw = 1;
        g.delayMode = 4;
        g.delayLaw = 2;
        g.sizeFixed = 1440;
        g.ttl = 0x20;
    });
}

TEST_F(Gallery, UnitaryReceiverGeneratorRow) {
    Unitary(2, false, "unitary_receiver.png", [](CnxParameters& c) {
        c.protocol = kProtocolTcp;
        c.receiverMode = kReceiverGenerator;
        TrafficGeneratorParameters& g = c.generator;
        g.generatorType = 2;
        // The file need not exist: the dialog looks for it when OK is clicked, and here OK is
        // merely checked to be enabled.
        CopyText(g.fileName,
                 "/home/operator/Public/Corvane/Ondara V2/Ondara V2 Files/capture-2024-03-18.bin");
        g.loopCount = 3;
        g.loopPause = 5;
        g.sizeMode = 3;
        g.sizeRampMin = 64;
        g.sizeRampStep = 64;
    });
}

TEST_F(Gallery, AutomaticParameters) {
    // Both laws are chosen before the dialog is built, so the picture shows selections other than
    // the default law 0.
    image.automaticStartLaw = 1;
    image.automaticVolumeLaw = 2;
    AutomaticParametersDialog dialog(image, 0, openers, help);
    Save(dialog, "automatic_parameters.png");
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
}

} // namespace
} // namespace ondara
