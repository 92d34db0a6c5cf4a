#pragma once

// Small pieces the statistics pages share: coloured labels and group boxes, and running a call on
// the GUI thread from any thread.

#include "common/gui_thread_call.h"
#include "common/widgets/color_ref.h"
#include "common/widgets/text_colour.h"

#include <QString>

#include <functional>
#include <memory>

class QFontMetrics;
class QLabel;
class QWidget;

namespace ondara {

class CSxGroupBox;
class CMyEdit;
class DialogUnits;

inline constexpr ColorRef kGroupCaptionColour = 0x404080;
inline constexpr ColorRef kProblemTextColour = 0x3F3FB6;

// A static text in a colour (COLORREF).
QLabel* ColouredLabel(const QString& text, ColorRef colour, QWidget* parent = nullptr);
// A group box whose caption is drawn in `caption`.
CSxGroupBox* CaptionedGroup(const QString& caption, ColorRef captionColour = kGroupCaptionColour,
                            QWidget* parent = nullptr);
// The label of row n (from 0): "Connection #01" to "Connection #16".
QString RowLabelText(int n);
// The width that shows every row label's text whole in this font.
int RowLabelsWidth(const QFontMetrics& metrics);
// No group box below `root` is narrower than its caption; call once the layouts are built.
void KeepCaptionsVisible(QWidget* root);
// How much lower a captioned group box's contents start than those of `captionless`.
int CaptionMarginDifference(const QWidget* captionless);
// A read-only field that only shows: navy text, arrow cursor, clicks ignored.
void MakePassiveDisplay(CMyEdit* edit);
// Lays out an export group: its parameters button beside a passive status field over an activity
// bar that starts hidden and keeps its place, so the page does not move when an export starts.
void LayOutExportGroup(QWidget* group, QWidget* parameters, CMyEdit* status, QWidget* activityBar,
                       const DialogUnits& du);

// A page's link for the services it gives to other threads: the services keep the link alive,
// the page detaches it when it goes, and calls that arrive after that do nothing. The page
// pointer is read and written on the GUI thread only.
template <typename Page> class PageLink final : public std::enable_shared_from_this<PageLink<Page>> {
public:
    explicit PageLink(Page* page) : m_page(page) {}
    // GUI thread, as the calls the link runs.
    void Attach(Page* page) { m_page = page; }
    void Detach() { m_page = nullptr; }
    // Post and forget: runs f(page) on the GUI thread while the page exists.
    template <typename F> void Run(F f) {
        auto self = this->shared_from_this();
        PostAndForget(GuiThreadObject(), [self, f] {
            if (self->m_page != nullptr) {
                f(*self->m_page);
            }
        });
    }

private:
    Page* m_page;
};

} // namespace ondara
