#pragma once
// The time dialog: sets the system clock from a time server (Time Protocol, TCP
// port 37), or tunes the receiver to WWV on 10 MHz so that the user can set the
// clock by ear. The beacon schedule is read from the computer clock, so the clock
// has to be right to the second.
//
// The dialog is owned by the main window and stays in front of it, but is not
// modal. It keeps nothing between openings and writes no settings: closing it,
// "E&xit" or Escape deletes it and drops an exchange in progress. A status line
// under the controls says what the exchange is doing and how it ended, with the
// clock's offset from the server's time.
//
// When the main window closes, an idle dialog closes with it; one with a clock
// setting under way (connecting, waiting for the user's answer to a large step, or
// for the system to take the new time) stays, keeps the program running, and closes
// itself once that is over and its last message has been read.

#include "Clock.h"
#include "ClockSetter.h"
#include "TimeExchange.h"

#include <QDateTime>
#include <QEventLoopLocker>
#include <QMessageBox>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenuBar;
class QPushButton;

namespace beacons {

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
    // Asks a yes/no question and calls `answer` once with the reply, now or later.
    // The default is a window-modal box on this dialog whose default button is No.
    using QuestionHook = std::function<void(const QString& text, const QString& title,
                                            std::function<void(bool yes)> answer)>;

    // clockSetter: sets the system clock; must outlive the dialog. owner: the window
    // that owns the dialog, which is centred on it when first shown (may be null).
    // timePort: TCP port of the time service, 37 outside tests.
    explicit frmTime(ClockSetter& clockSetter, QWidget* owner = nullptr, quint16 timePort = 37);
    ~frmTime() override;

    // "10 MHz WWV": first setRxFrequency(10000000) (Hz, no audio-centre offset), then
    // stopScanning() (the main window's scan button to its stopped state). Unset hooks
    // are skipped.
    std::function<void(int32_t hz)> setRxFrequency;
    std::function<void()> stopScanning;
    MessageHook showMessage;
    QuestionHook askQuestion;

    // The clock the offset is measured against (default: the system clock); must
    // outlive the dialog.
    void setClock(const Clock& clock) { clock_ = &clock; }
    // The oldest time the clock may be set to (default: the program's build time).
    void setEarliestTime(const QDateTime& utc) { earliest_ = utc; }

    // Drops any exchange in progress and starts one with the host in cmbSynchTime
    // (the button's click and Enter in the combo box).
    void startExchange();
    TimeExchange& exchange() const { return *Winsock1; }

    // True while a clock setting is under way: an exchange, a question to the user or
    // a request to the system that has not been answered.
    bool busy() const;
    // The owner is closing: the WWV button goes (it would tune a radio that is shut),
    // and the dialog closes now when idle, otherwise once the setting under way is over.
    void ownerClosed();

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
    // The status line: what the exchange does, its offset and outcome.
    QLabel* lblTimeStatus;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onConnected();
    void onReplyComplete(const QByteArray& reply, float transferDelaySeconds);
    void onFailed(TimeExchange::Failure failure, const QString& detail);
    void applyTime(const SystemTimeRecord& record);
    void onClockSet(bool accepted, const QString& reason);
    void cmdTimeToWWV_Click();
    void setStatus(const QString& text);
    void defaultMessage(QMessageBox::Icon icon, const QString& text, const QString& title);
    void defaultQuestion(const QString& text, const QString& title,
                         const std::function<void(bool)>& answer);
    // After a box on this dialog closes: the dialog is the active window again.
    void boxClosed();
    void closeIfOwnerGone();

    ClockSetter& clockSetter_;
    QWidget* owner_;
    TimeExchange* Winsock1;
    SystemClock systemClock_;
    const Clock* clock_ = &systemClock_;
    QDateTime earliest_;
    bool centred_ = false;

    // The exchange in progress or last finished; answers that arrive for an earlier
    // one are ignored.
    quint64 exchangeNumber_ = 0;
    QString host_;
    // "host: offset +2 s", the start of the status line once a time has arrived.
    QString offsetStatus_;
    bool questionOpen_ = false;
    bool settingClock_ = false;
    int openBoxes_ = 0;
    bool ownerGone_ = false;
    // Held while the owner is gone and a setting is under way, so that the program
    // does not end under it.
    std::unique_ptr<QEventLoopLocker> keepRunning_;
};

} // namespace beacons
