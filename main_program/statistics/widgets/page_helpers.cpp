#include "main_program/statistics/widgets/page_helpers.h"

#include "common/widgets/my_edit.h"
#include "main_program/controls/group_box.h"

#include <QCoreApplication>
#include <QLabel>
#include <QThread>

namespace ondara {

void SetTextColour(QWidget* widget, ColorRef colour) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, ColorFromRef(colour));
    pal.setColor(QPalette::Text, ColorFromRef(colour));
    pal.setColor(QPalette::ButtonText, ColorFromRef(colour));
    widget->setPalette(pal);
}

QLabel* ColouredLabel(const QString& text, ColorRef colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    SetTextColour(label, colour);
    return label;
}

CSxGroupBox* CaptionedGroup(const QString& caption, ColorRef captionColour, QWidget* parent) {
    auto* group = new CSxGroupBox(caption, parent);
    group->SetCaptionColors(captionColour, 0);
    return group;
}

void MakePassiveDisplay(CMyEdit* edit) {
    edit->setReadOnly(true);
    EditOptions& o = edit->options();
    o.navyText = 1;
    o.arrowCursor = 1;
    o.ignoreClick = 1;
    edit->ApplyOptions();
}

void RunOnGuiThread(std::function<void()> f) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return; // no GUI at all (shutting down): nothing to show
    }
    if (QThread::currentThread() == app->thread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
}

} // namespace ondara
