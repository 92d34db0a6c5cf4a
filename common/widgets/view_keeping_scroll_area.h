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
    // A view named `name` over `content`, which fills it where it is larger: no frame, and the
    // face of what holds the view shows through, as where the content lay there itself.
    ViewKeepingScrollArea(PartnerOf partnerOf, QWidget* content, const QString& name);

    // The size that shows the content whole (Qt's stops at a few dozen lines of text).
    QSize sizeHint() const override;

    // This view shows what lies beside the rows of `leader` (a column of row buttons): it scrolls
    // down with it and as far, and shows as much of its content's height, bars of its own or not.
    // Its content is no lower than the leader's.
    void ScrollBeside(QScrollArea& leader);

protected:
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void HandOnFocus();
    void Watch(bool watch);
    void FollowLeader();

    QPointer<QScrollArea> m_leader;
    // The leader's parts this view watches. Compared as they are, never reached through
    // m_leader: while the leader is destroyed its children still send events, and it is no
    // longer a scroll area then.
    QPointer<QObject> m_leaderView;
    QPointer<QObject> m_leaderBar;
    QPointer<QObject> m_leaderContent;

    PartnerOf m_partnerOf;
    // The control that lost the focus, its pair's other half, and who holds the focus for them.
    QPointer<QWidget> m_lost;
    QPointer<QWidget> m_partner;
    QPointer<QWidget> m_standIn;
    bool m_next = true;
};

} // namespace ondara
