#pragma once

// A scroll area that stays where the user scrolled it when the control holding the focus in it is
// disabled, as a Start button is when it gives way to its Stop button. Qt would hand the focus to
// the next control in tab order and scroll to it, often to the top of the content; here the view
// holds the focus until the work that disabled the control is done, then hands it to a control it
// shows (focus_heir_rules.h): the control itself or its pair's other half once enabled, a shown
// control after it in tab order meanwhile. Tab and Shift+Tab still scroll to what they reach.

#include <QPointer>
#include <QScrollArea>

#include <functional>

namespace ondara {

class ViewKeepingScrollArea final : public QScrollArea {
public:
    // The other half of a control's pair, which takes the focus first; nullptr when it has none.
    using PartnerOf = std::function<QWidget*(const QWidget*)>;

    ViewKeepingScrollArea(PartnerOf partnerOf, QWidget* parent);

protected:
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void HandOnFocus();
    void Watch(bool watch);

    PartnerOf m_partnerOf;
    // The control that lost the focus, its pair's other half, and who holds the focus for them.
    QPointer<QWidget> m_lost;
    QPointer<QWidget> m_partner;
    QPointer<QWidget> m_standIn;
    bool m_next = true;
};

} // namespace ondara
