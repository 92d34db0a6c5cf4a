#pragma once

// The controls of one row of the "Sender - Parameters" page, built sixteen times. They are
// children of the page itself, so that the page's grid lines them up across its group boxes and
// the page sees the label clicks.

#include "main_program/pages/sender_page_state.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace ondara {

class CACEdit;
class CMyComboBox;
class CMyEdit;
class CInterfaceButton;

// Grid columns of the page, shared by the headers and the rows.
struct SenderPageColumns {
    static constexpr int kLabel = 0;
    static constexpr int kDestinationLeft = 1;
    static constexpr int kInterface = 2;
    static constexpr int kAddress = 3;
    static constexpr int kAddressArrow = 4;
    static constexpr int kProtocol = 5;
    static constexpr int kProtocolArrow = 6;
    static constexpr int kPort = 7;
    static constexpr int kPortArrow = 8;
    static constexpr int kDestinationRight = 9;
    static constexpr int kSaveLeft = 10;
    static constexpr int kSaveFile = 11;
    static constexpr int kBrowse = 12;
    static constexpr int kSaveRight = 13;
    static constexpr int kGeneratorLeft = 14;
    static constexpr int kGenerator = 15;
    static constexpr int kParameters = 16;
    static constexpr int kGeneratorRight = 17;
    static constexpr int kOnOffLeft = 18;
    static constexpr int kOnOff = 19;
    static constexpr int kBrace = 20;
    static constexpr int kAutomaticParameters = 21;
    static constexpr int kOnOffRight = 22;
    static constexpr int kCount = 23;
    // Grid rows: the group captions, the column headers, the 16 rows, the bottom margin.
    static constexpr int kCaptionRow = 0;
    static constexpr int kHeaderRow = 1;
    static constexpr int kFirstRow = 2;
    static constexpr int kBottomRow = kFirstRow + kCnxCount;
};

class SenderRowWidgets final {
public:
    SenderRowWidgets(int n, QWidget* page, QGridLayout* grid);

    // Draws what the state says; text changes made here are the program's own.
    void Render(const SenderRowControls& controls, bool picked);

    int Row() const { return m_n; }
    QLabel* Label() const { return m_label; }
    CInterfaceButton* Interface() const { return m_interface; }
    CACEdit* Address() const { return m_address; }
    CMyComboBox* Protocol() const { return m_protocol; }
    CMyEdit* Port() const { return m_port; }
    CMyEdit* SaveFile() const { return m_saveFile; }
    QPushButton* Browse() const { return m_browse; }
    CMyEdit* Generator() const { return m_generator; }
    QPushButton* Parameters() const { return m_parameters; }
    CMyComboBox* OnOff() const { return m_onOff; }

private:
    int m_n;
    QLabel* m_label;
    CInterfaceButton* m_interface;
    CACEdit* m_address;
    CMyComboBox* m_protocol;
    CMyEdit* m_port;
    CMyEdit* m_saveFile;
    QPushButton* m_browse;
    CMyEdit* m_generator;
    QPushButton* m_parameters;
    CMyComboBox* m_onOff;
    int m_red = -1;    // the look shown: -1 none yet
    int m_picked = -1; // the label look shown
};

} // namespace ondara
