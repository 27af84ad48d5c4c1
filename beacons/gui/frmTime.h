#pragma once
// The time dialog: sets the system clock from a time server (Time Protocol, TCP
// port 37), or tunes the receiver to WWV on 10 MHz so that the user can set the
// clock by ear. The beacon schedule is read from the computer clock, so the clock
// has to be right to the second.
//
// The dialog is independent of its owner (not modal), keeps nothing between
// openings and writes no settings: closing it, or "E&xit", deletes it and drops an
// exchange in progress.

#include "ClockSetter.h"

#include <QMessageBox>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenuBar;
class QPushButton;

namespace beacons {

class TimeExchange;

class frmTime : public QWidget {
    Q_OBJECT
public:
    // Public time servers that answer the Time Protocol on TCP port 37, in the order
    // the list shows them; the first is preselected.
    static const std::array<const char*, 12> kTimeServers;

    // Shows a message box: icon, text, title. Replaceable so that tests can capture
    // messages; the default is a window-modal box on this dialog with one OK button.
    using MessageHook =
        std::function<void(QMessageBox::Icon icon, const QString& text, const QString& title)>;

    // clockSetter: sets the system clock; must outlive the dialog. owner: the window
    // the dialog is centred on when shown (may be null). timePort: TCP port of the
    // time service, 37 outside tests.
    explicit frmTime(ClockSetter& clockSetter, QWidget* owner = nullptr, quint16 timePort = 37);
    ~frmTime() override;

    // "10 MHz WWV": first setRxFrequency(10000000) (Hz, no audio-centre offset), then
    // stopScanning() (the main window's scan button to its stopped state). Unset hooks
    // are skipped.
    std::function<void(int32_t hz)> setRxFrequency;
    std::function<void()> stopScanning;
    MessageHook showMessage;

    // Drops any exchange in progress and starts one with the host in cmbSynchTime
    // (the button's click and Enter in the combo box).
    void startExchange();
    TimeExchange& exchange() const { return *Winsock1; }

    // Controls, named as in the window's layout.
    QMenuBar* menuBar;
    QAction* mnuSetTimeExit;
    QGroupBox* fraTime;
    QPushButton* cmdSynchTime;
    QLabel* lblSNTPHelp1;
    QComboBox* cmbSynchTime;
    QLabel* lblSNTPhelp3;
    QLabel* lblSNTPhelp2;
    QPushButton* cmdTimeToWWV;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onReplyComplete(const QByteArray& reply, float transferDelaySeconds);
    void onClockSet(bool accepted, const QString& reason);
    void cmdTimeToWWV_Click();
    void defaultMessage(QMessageBox::Icon icon, const QString& text, const QString& title);

    ClockSetter& clockSetter_;
    QWidget* owner_;
    TimeExchange* Winsock1;
    bool centred_ = false;
};

} // namespace beacons
