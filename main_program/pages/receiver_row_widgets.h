#pragma once

// The controls of one row of the "Receiver - Traffic + Statistics" page, built sixteen times. They
// are children of the page itself, so that the page's grid lines them up across its group boxes
// and beside the statistics list, and the page sees the label clicks.

#include "main_program/pages/receiver_page_state.h"

#include <atomic>

class QGridLayout;
class QLabel;
class QWidget;

namespace ondara {

class CACEdit;
class CInterfaceButton;
class CMyComboBox;
class CMyEdit;
class CxSkinButton;

// Grid columns of the page, shared by the headers and the rows.
struct ReceiverPageColumns {
    static constexpr int kLabel = 0;
    static constexpr int kListeningLeft = 1;
    static constexpr int kInterface = 2;
    static constexpr int kPort = 3;
    static constexpr int kPortArrow = 4;
    static constexpr int kProtocol = 5;
    static constexpr int kProtocolArrow = 6;
    static constexpr int kListeningRight = 7;
    static constexpr int kComingLeft = 8;
    static constexpr int kAddress = 9;
    static constexpr int kAddressArrow = 10;
    static constexpr int kComingRight = 11;
    static constexpr int kModeLeft = 12;
    static constexpr int kMode = 13;
    static constexpr int kBrowse = 14;
    static constexpr int kModeRight = 15;
    static constexpr int kStatisticsLeft = 16;
    static constexpr int kNumber = 17;
    static constexpr int kList = 18;
    static constexpr int kStatisticsRight = 19;
    static constexpr int kCount = 20;
    // Grid rows: the group captions, the column headers, the 16 rows, the bottom margin.
    static constexpr int kCaptionRow = 0;
    static constexpr int kHeaderRow = 1;
    static constexpr int kFirstRow = 2;
    static constexpr int kBottomRow = kFirstRow + kCnxCount;
};

class ReceiverRowWidgets final {
public:
    // rowPitch: the height of a grid row; the controls are a little lower, centred in it.
    ReceiverRowWidgets(int n, QWidget* page, QGridLayout* grid, int rowPitch, const std::atomic<bool>& guiReady);

    // Draws what the state says; text changes made here are the program's own.
    void Render(const ReceiverRowControls& controls, bool picked);

    int Row() const { return m_n; }
    QLabel* Label() const { return m_label; }
    QLabel* Number() const { return m_number; }
    CInterfaceButton* Interface() const { return m_interface; }
    CMyEdit* Port() const { return m_port; }
    CMyComboBox* Protocol() const { return m_protocol; }
    CACEdit* Address() const { return m_address; }
    CMyComboBox* Mode() const { return m_mode; }
    CxSkinButton* Browse() const { return m_browse; }

private:
    int m_n;
    QLabel* m_label;
    CInterfaceButton* m_interface;
    CMyEdit* m_port;
    CMyComboBox* m_protocol;
    CACEdit* m_address;
    CMyComboBox* m_mode;
    CxSkinButton* m_browse;
    QLabel* m_number;
    int m_red = -1;    // the look shown: -1 none yet
    int m_picked = -1; // the label look shown
};

} // namespace ondara
