/*
 * Declares the windows behind the wizard's steps. Each is a QDialog that gets its opening state
 * through Prepare and gives its outcome through getters for the choice, the address or the port.
 * Those getters return stored members rather than reading the widgets, so they hold what the
 * dialog last recorded, not what is on screen. The other getters hand out the controls themselves.
 * No dialog here refers to another: the order of the steps belongs to RunGettingStarted, which
 * sees them only as answer structs.
 */
#pragma once

// The five dialogs of the Getting Started wizard. Each object lives for one run of the wizard and
// keeps its choices between its openings; Prepare...() is what the dialog does as it opens.

#include "main_program/main_window/getting_started_flow.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ondara {

// Forward declarations are enough because the dialogs hold only pointers to these widgets. Code
// that calls through a getter such as PortField() has to include the widget's own header.
class CEnhMetaFileCtrl;
class CMyEdit;
class CXHTMLStatic;
class CSxGroupBox;

// The opening question "Would you like to use this help?".
class StartingModeSelection final : public QDialog {
    Q_OBJECT

public:
    explicit StartingModeSelection(QWidget* parent = nullptr);
    void Prepare(bool fromMenu, bool startingMode);
    bool DontShowAgain() const { return m_dontShowAgain; }

    QCheckBox* DontShowCheck() const { return m_check; }
    QPushButton* YesButton() const { return m_yes; }
    QPushButton* NoButton() const { return m_no; }

    // QDialog ends both accept() and reject() in done(), so one override here covers either way of
    // closing.
    void done(int result) override;

private:
    QCheckBox* m_check = nullptr;
    QPushButton* m_yes = nullptr;
    QPushButton* m_no = nullptr;
    bool m_dontShowAgain = false;
};

// Step 1/3: one PC or two PCs.
class MonoOrMultiDialog final : public QDialog {
    Q_OBJECT

public:
    explicit MonoOrMultiDialog(QWidget* parent = nullptr);
    void Prepare(bool onePc);
    bool OnePc() const { return m_onePc; }

    QRadioButton* OnePcRadio() const { return m_onePcRadio; }
    QRadioButton* TwoPcRadio() const { return m_twoPcRadio; }
    QPushButton* NextButton() const { return m_next; }
    QPushButton* QuitButton() const { return m_quit; }

private:
    void Select(bool onePc);

    QRadioButton* m_onePcRadio = nullptr;
    QRadioButton* m_twoPcRadio = nullptr;
    CSxGroupBox* m_notes = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_quit = nullptr;
    // Starts as one PC, the same default as MonoOrMultiAnswer and the preset RunGettingStarted
    // passes the first time.
    bool m_onePc = true;
};

// Step 2/3: this PC sends or receives.
class RoleSelectionDialog final : public QDialog {
    Q_OBJECT

public:
    explicit RoleSelectionDialog(QWidget* parent = nullptr);
    // No preset comes in, and RunRole() has none to pass on, so the role shown at opening is
    // decided inside this object.
    void Prepare();
    bool Sender() const { return m_sender; }
    // QDialog's standard results are only Accepted and Rejected, while a step can end as Next,
    // Back or Quit. This flag tells going back from quitting.
    bool Back() const { return m_back; }

    QRadioButton* SenderRadio() const { return m_senderRadio; }
    QRadioButton* ReceiverRadio() const { return m_receiverRadio; }
    QPushButton* NextButton() const { return m_next; }
    QPushButton* BackButton() const { return m_backButton; }
    QPushButton* QuitButton() const { return m_quit; }

private:
    QRadioButton* m_senderRadio = nullptr;
    QRadioButton* m_receiverRadio = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_backButton = nullptr;
    QPushButton* m_quit = nullptr;
    bool m_sender = true;
    bool m_back = false;
};

// Step 3/3 on the sending PC (or on the only PC).
class StartConnectionDialog final : public QDialog {
    Q_OBJECT

public:
    // The image is kept by reference, not copied, so it must outlive the dialog and must not be a
    // temporary. The resolver is a parameter so that address lookup can be replaced without
    // changing the dialog.
    StartConnectionDialog(const ContextImage& image, QWidget* parent = nullptr,
                          AddressResolver resolver = SystemResolver());
    void Prepare(bool onePc, bool senderRole);
    bool Back() const { return m_back; }
    std::string Address() const { return m_address; }
    std::string Port() const { return m_port; }

    QLineEdit* AddressField() const { return m_addressField; }
    CMyEdit* PortField() const { return m_portField; }
    QPushButton* GenerateButton() const { return m_generate; }
    QPushButton* BackButton() const { return m_backButton; }
    QPushButton* QuitButton() const { return m_quit; }
    CEnhMetaFileCtrl* Picture() const { return m_picture; }

    void accept() override;

protected:
    // Sees events only of objects on which this dialog was installed as a filter. Returning true
    // stops an event before it reaches the watched object.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RefreshGenerate();

    const ContextImage& m_image;
    AddressResolver m_resolver;
    CXHTMLStatic* m_intro = nullptr;
    CSxGroupBox* m_group = nullptr;
    QWidget* m_addressLabel = nullptr;
    QLineEdit* m_addressField = nullptr;
    CMyEdit* m_portField = nullptr;
    CXHTMLStatic* m_portHint = nullptr;
    CXHTMLStatic* m_receiverFirst = nullptr;
    CXHTMLStatic* m_receiverFirstNote = nullptr;
    CXHTMLStatic* m_finalHint = nullptr;
    CEnhMetaFileCtrl* m_picture = nullptr;
    QPushButton* m_generate = nullptr;
    QPushButton* m_backButton = nullptr;
    QPushButton* m_quit = nullptr;
    // Two PCs with this one sending, the case in which ConfirmStartStep asks about PC #2. It is a
    // member because accept() has no parameter to bring it in.
    bool m_twoPcSender = false;
    bool m_back = false;
    bool m_refreshing = false;
    std::string m_address;
    std::string m_port;
};

// Step 3/3 on the receiving PC.
class ReceiveConnectionDialog final : public QDialog {
    Q_OBJECT

public:
    explicit ReceiveConnectionDialog(QWidget* parent = nullptr);
    void Prepare();
    bool Back() const { return m_back; }
    // The port leaves the dialog as text; RunGettingStarted turns it into a number with WizardPort
    // and ends the run if that fails.
    std::string Port() const { return m_port; }

    CMyEdit* PortField() const { return m_portField; }
    QPushButton* ReadyButton() const { return m_ready; }
    QPushButton* BackButton() const { return m_backButton; }
    QPushButton* QuitButton() const { return m_quit; }

    void accept() override;

private:
    CMyEdit* m_portField = nullptr;
    CEnhMetaFileCtrl* m_picture = nullptr;
    QPushButton* m_ready = nullptr;
    QPushButton* m_backButton = nullptr;
    QPushButton* m_quit = nullptr;
    bool m_back = false;
    std::string m_port;
};

} // namespace ondara
