#include "main_program/main_window/info_window.h"

#include "common/widgets/dialog_units.h"
#include "common/widgets/window_fit.h"
#include "common/widgets/window_forward.h"
#include "common/widgets/window_modality.h"
#include "main_program/controls/html_static.h"
#include "main_program/core/settings.h"
#include "main_program/main_window/info_window_rules.h"
#include "main_program/resources/strings.h"
#include "platform/program_path.h"

#include <QFile>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace ondara {

InfoWindow::InfoWindow(const QString& pagePath) : QWidget(nullptr, Qt::Window), m_pagePath(pagePath) {
    setWindowTitle(QString::fromUtf8(LoadString(kStringInfoCaption)));
    m_view = new QTextBrowser(this);
    m_view->setObjectName(QStringLiteral("infoView"));
    // A link of the page's own files is followed here; any other opens on the desktop, started
    // as the program's user (OpenLinkOnDesktop), never by Qt as this process.
    m_view->setOpenLinks(false);
    connect(m_view, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url.isLocalFile() || url.scheme() == QLatin1String("qrc")) {
            m_view->setSource(url);
        } else {
            OpenLinkOnDesktop(url);
        }
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    const DialogUnits du(this);
    // Centred on the screen, as the window opens.
    resize(du.Size(380, 300));
    SetWindowPlacement(*this, WindowPlacement::Centred);
    // Top-most among the program's windows only: the main window's, under its boxes. No parent
    // widget: the filter ties it to the main window.
    SetWindowRole(*this, WindowRole::AboveMain);
    Load();
}

void InfoWindow::Load() {
    ++m_loads;
    QFile file(m_pagePath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        m_view->setHtml(QString::fromStdString(MissingInfoPageText(m_pagePath.toStdString())));
        return;
    }
    file.close();
    m_view->setSource(QUrl::fromLocalFile(m_pagePath));
}

void InfoWindowHolder::Show(const QString& pagePath) {
    if (!m_window) {
        m_window = new InfoWindow(pagePath);
    }
    BringForward(*m_window, ForwardCause::UserAction);
}

void InfoWindowHolder::Show() {
    Show(QString::fromStdString(InfoPagePath(platform::RunningProgramPath())));
}

void InfoWindowHolder::Close() {
    if (m_window) {
        m_window->close();
        delete m_window.data();
    }
}

} // namespace ondara
