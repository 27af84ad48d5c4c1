#include "frmTime.h"

#include "ClockStep.h"
#include "TimeReply.h"
#include "Twips.h"
#include "Widgets.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QtMath>

namespace beacons {

// NIST's Internet Time Service answers the Time Protocol on TCP port 37 at all of
// its servers; time.nist.gov spreads requests over them.
const std::array<const char*, 12> frmTime::kTimeServers = {
    "time.nist.gov",       "time-a-g.nist.gov",   "time-b-g.nist.gov",   "time-c-g.nist.gov",
    "time-d-g.nist.gov",   "time-a-wwv.nist.gov", "time-b-wwv.nist.gov", "time-c-wwv.nist.gov",
    "time-d-wwv.nist.gov", "time-a-b.nist.gov",   "time-b-b.nist.gov",   "utcnist.colorado.edu",
};

namespace {

// A clock face for the synchronise button, drawn rather than shipped as a file.
QPixmap clockPicture(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(size / 2.0, size / 2.0);
    const double r = size / 2.0 - 2;
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(255, 255, 224));
    p.drawEllipse(c, r, r);
    for (int h = 0; h < 12; ++h) {
        const double a = h * M_PI / 6;
        p.drawLine(c + QPointF(std::sin(a), -std::cos(a)) * r * 0.8,
                   c + QPointF(std::sin(a), -std::cos(a)) * r * 0.92);
    }
    // Ten past ten.
    p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
    const double hour = (10 + 10 / 60.0) * M_PI / 6, minute = 10 * M_PI / 30;
    p.drawLine(c, c + QPointF(std::sin(hour), -std::cos(hour)) * r * 0.5);
    p.drawLine(c, c + QPointF(std::sin(minute), -std::cos(minute)) * r * 0.75);
    p.setPen(QPen(Qt::red, 1));
    p.drawLine(c, c + QPointF(0, r * 0.85));
    return pm;
}

} // namespace

frmTime::frmTime(ClockSetter& clockSetter, QWidget* owner, quint16 timePort)
    : QWidget(owner, Qt::Window | Qt::MSWindowsFixedSizeDialogHint), clockSetter_(clockSetter),
      owner_(owner), Winsock1(new TimeExchange(timePort, this)), earliest_(programBuildTime()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowTitle(tr("Set Time"));
    // The layout was drawn for the design font; the platform's default is wider.
    setFont(designFont());

    menuBar = new QMenuBar(this);
    mnuSetTimeExit = menuBar->addAction(tr("E&xit"));
    connect(mnuSetTimeExit, &QAction::triggered, this, &QWidget::close);
    // Escape does what "E&xit" does, whichever control has the focus, as in any dialog.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, mnuSetTimeExit, &QAction::trigger);
    const int menuHeight = menuBar->sizeHint().height();
    menuBar->setGeometry(0, 0, px(3375 + 240), menuHeight);

    fraTime = new QGroupBox(this);
    const QRect frame = twipsRect(120, 0, 3375, 3135);
    fraTime->setGeometry(frame.translated(0, menuHeight));

    cmdSynchTime = new QPushButton(fraTime);
    cmdSynchTime->setGeometry(twipsRect(120, 240, 1095, 975));
    cmdSynchTime->setIcon(QIcon(clockPicture(48)));
    cmdSynchTime->setIconSize(QSize(48, 48));
    cmdSynchTime->setToolTip(tr("SNTP Time Synchronization"));

    lblSNTPHelp1 = new QLabel(tr("This button will execute an Internet based time "
                                 "synchronization with the NTP Server selected below."),
                              fraTime);
    lblSNTPHelp1->setGeometry(twipsRect(1440, 240, 1815, 1095));
    lblSNTPHelp1->setWordWrap(true);
    lblSNTPHelp1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    cmbSynchTime = new QComboBox(fraTime);
    cmbSynchTime->setGeometry(twipsRect(120, 1320, 3135, 315));
    cmbSynchTime->setEditable(true);
    // The list stays as shipped; a typed host is used, not added.
    cmbSynchTime->setInsertPolicy(QComboBox::NoInsert);

    lblSNTPhelp3 = makeLabel(fraTime, tr(" Select the nearest server for best accuracy."), 120,
                             1680, 3135, 255);

    lblSNTPhelp2 = new QLabel(tr("If you are not connected to the Web, you must manually set the "
                                 "computer time (to the second if possible)."),
                              fraTime);
    lblSNTPhelp2->setGeometry(twipsRect(120, 2040, 3135, 615));
    lblSNTPhelp2->setWordWrap(true);
    lblSNTPhelp2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    cmdTimeToWWV = new QPushButton(tr("10 MHz WWV"), fraTime);
    cmdTimeToWWV->setGeometry(twipsRect(1920, 2520, 1335, 375));

    // Two lines under the frame, room for the longest server name in every status.
    lblTimeStatus = new QLabel(this);
    lblTimeStatus->setGeometry(twipsRect(120, 3135 + 60, 3375, 480).translated(0, menuHeight));
    lblTimeStatus->setWordWrap(true);
    lblTimeStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The window is the frame plus 360 by 720 twips, which holds the borders, the caption
    // and the menu bar, and the status line below the frame; the client area is sized
    // from the menu bar's real height.
    setFixedSize(px(3375 + 240), menuHeight + lblTimeStatus->geometry().bottom() + 1 + px(120));

    // Dialog load: the server list in its order, the first entry chosen.
    for (const char* host : kTimeServers)
        cmbSynchTime->addItem(QString::fromLatin1(host));
    cmbSynchTime->setCurrentIndex(0);

    showMessage = [this](QMessageBox::Icon icon, const QString& text, const QString& title) {
        defaultMessage(icon, text, title);
    };
    askQuestion = [this](const QString& text, const QString& title,
                         std::function<void(bool)> answer) {
        defaultQuestion(text, title, answer);
    };

    connect(cmdSynchTime, &QPushButton::clicked, this, &frmTime::startExchange);
    // Enter is taken here, once. A key typed by the user arrives at the combo box,
    // which hands it to its line edit past any filter there; a key sent to the line
    // edit itself arrives there. Taken at either, it never reaches the box's own Enter
    // handling, which would emit the line edit's returnPressed as well.
    cmbSynchTime->installEventFilter(this);
    cmbSynchTime->lineEdit()->installEventFilter(this);
    connect(cmdTimeToWWV, &QPushButton::clicked, this, &frmTime::cmdTimeToWWV_Click);
    connect(Winsock1, &TimeExchange::connected, this, &frmTime::onConnected);
    connect(Winsock1, &TimeExchange::replyComplete, this, &frmTime::onReplyComplete);
    connect(Winsock1, &TimeExchange::failed, this, &frmTime::onFailed);
}

frmTime::~frmTime() = default;

void frmTime::startExchange() {
    ++exchangeNumber_;
    questionOpen_ = false;
    settingClock_ = false;
    offsetStatus_.clear();
    host_ = cmbSynchTime->currentText().trimmed();
    if (host_.isEmpty()) {
        Winsock1->drop();
        setStatus(tr("Type or choose a time server first."));
        closeIfOwnerGone();
        return;
    }
    setStatus(tr("Connecting to %1...").arg(host_));
    Winsock1->start(host_);
}

bool frmTime::busy() const {
    return Winsock1->state() != TimeExchange::State::Idle || questionOpen_ || settingClock_;
}

void frmTime::ownerClosed() {
    setRxFrequency = nullptr;
    stopScanning = nullptr;
    cmdTimeToWWV->setEnabled(false);
    ownerGone_ = true;
    if (!busy() && openBoxes_ == 0) {
        close();
        return;
    }
    keepRunning_ = std::make_unique<QEventLoopLocker>();
}

void frmTime::closeIfOwnerGone() {
    if (ownerGone_ && !busy() && openBoxes_ == 0)
        close();
}

void frmTime::onConnected() {
    setStatus(tr("Waiting for the time from %1...").arg(host_));
}

void frmTime::onFailed(TimeExchange::Failure failure, const QString& detail) {
    switch (failure) {
    case TimeExchange::Failure::HostNotFound:
        setStatus(tr("%1 not found").arg(host_));
        break;
    case TimeExchange::Failure::Refused:
        setStatus(tr("%1 refused the connection").arg(host_));
        break;
    case TimeExchange::Failure::TimedOut:
        setStatus(tr("No answer from %1 after %2 s")
                      .arg(host_, QString::number(Winsock1->timeoutMs() / 1000.0)));
        break;
    case TimeExchange::Failure::Other:
        setStatus(tr("%1: %2").arg(host_, detail));
        break;
    }
    closeIfOwnerGone();
}

void frmTime::onReplyComplete(const QByteArray& reply, float transferDelaySeconds) {
    const TimeReplyResult result = evaluateTimeReply(reply, transferDelaySeconds);
    if (result.status == TimeReplyStatus::InvalidLength) {
        setStatus(tr("%1 sent an invalid response").arg(host_));
        if (showMessage)
            showMessage(QMessageBox::Critical,
                        tr("NTP Server returned an invalid response. Try another!"),
                        tr("Invalid Response"));
        closeIfOwnerGone();
        return;
    }

    const QDateTime now = clock_->now().toUTC();
    const ClockStepCheck check = checkClockStep(result.received, now, earliest_);
    offsetStatus_ = tr("%1: offset %2").arg(host_, clockOffsetText(check.offsetMs));
    const auto shown = [](const QDateTime& t) {
        return t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };

    if (check.decision == ClockStepDecision::Refuse) {
        setStatus(tr("%1; time refused, clock not set").arg(offsetStatus_));
        if (showMessage)
            showMessage(QMessageBox::Warning,
                        tr("%1 sent the time %2 UTC, which is before this program was built "
                           "(%3 UTC). It cannot be right: the clock was not set.")
                            .arg(host_, shown(result.received), shown(earliest_)),
                        tr("Time Refused"));
        closeIfOwnerGone();
        return;
    }
    if (result.status == TimeReplyStatus::OutOfRange) {
        setStatus(tr("%1; the time is out of range, clock not set").arg(offsetStatus_));
        closeIfOwnerGone();
        return;
    }
    if (check.decision == ClockStepDecision::Apply) {
        applyTime(result.time);
        return;
    }

    // A large step: the user decides. The answer may take a while; the clock keeps
    // running meanwhile, and so does the server's time.
    setStatus(tr("%1; waiting for your answer").arg(offsetStatus_));
    questionOpen_ = true;
    const quint64 number = exchangeNumber_;
    const QDateTime received = result.received;
    QPointer<frmTime> self(this);
    const auto answer = [self, number, received, now](bool yes) {
        if (!self || number != self->exchangeNumber_ || !self->questionOpen_)
            return;
        self->questionOpen_ = false;
        if (!yes) {
            self->setStatus(tr("%1; clock not set").arg(self->offsetStatus_));
            self->closeIfOwnerGone();
            return;
        }
        const QDateTime target = received.addMSecs(now.msecsTo(self->clock_->now().toUTC()));
        self->applyTime(systemTimeRecord(target));
    };
    if (!askQuestion) {
        answer(false);
        return;
    }
    askQuestion(tr("The time from %1 differs from this computer's clock by more than %2 "
                   "minutes.\n\nThis computer: %3 UTC\nTime server: %4 UTC\nStep: %5\n\n"
                   "Set the clock to the server's time?")
                    .arg(host_)
                    .arg(kLargestUnconfirmedStepMs / 60000)
                    .arg(shown(now), shown(received), clockOffsetText(check.offsetMs)),
                tr("Large Clock Step"), answer);
}

void frmTime::applyTime(const SystemTimeRecord& record) {
    setStatus(tr("%1; setting the clock...").arg(offsetStatus_));
    settingClock_ = true;
    const quint64 number = exchangeNumber_;
    QPointer<frmTime> self(this);
    clockSetter_.setSystemTime(record, [self, number](bool accepted, const QString& reason) {
        if (self && number == self->exchangeNumber_ && self->settingClock_)
            self->onClockSet(accepted, reason);
    });
}

void frmTime::onClockSet(bool accepted, const QString& reason) {
    settingClock_ = false;
    setStatus(accepted ? tr("%1; clock set").arg(offsetStatus_)
                       : tr("%1; clock not set").arg(offsetStatus_));
    if (showMessage) {
        if (accepted)
            showMessage(QMessageBox::Information, tr("Clock synchronized succesfully."),
                        tr("Tick Tock"));
        else
            showMessage(QMessageBox::Warning, tr("The computer clock was not set: %1").arg(reason),
                        tr("Clock Not Set"));
    }
    closeIfOwnerGone();
}

bool frmTime::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == cmbSynchTime || watched == cmbSynchTime->lineEdit()) &&
        event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            startExchange();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmTime::cmdTimeToWWV_Click() {
    if (setRxFrequency)
        setRxFrequency(10000000);
    if (stopScanning)
        stopScanning();
}

void frmTime::setStatus(const QString& text) {
    lblTimeStatus->setText(text);
}

void frmTime::defaultMessage(QMessageBox::Icon icon, const QString& text, const QString& title) {
    // Modal for this dialog only, and without a nested event loop, so the main
    // window keeps scanning while the box is up.
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    ++openBoxes_;
    connect(box, &QMessageBox::finished, this, &frmTime::boxClosed);
    box->open();
}

void frmTime::defaultQuestion(const QString& text, const QString& title,
                              const std::function<void(bool)>& answer) {
    auto* box = new QMessageBox(QMessageBox::Question, title, text,
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    ++openBoxes_;
    connect(box, &QMessageBox::finished, this, [this, box, answer](int) {
        const bool yes = box->clickedButton() == box->button(QMessageBox::Yes);
        // The box counts until the answer has been acted on, so that a closing owner
        // does not take the dialog away between the two.
        answer(yes);
        boxClosed();
    });
    box->open();
}

void frmTime::boxClosed() {
    --openBoxes_;
    // Without this the window system hands the focus to whatever it likes, often the
    // main window, which then covers the dialog.
    if (isVisible()) {
        raise();
        activateWindow();
    }
    closeIfOwnerGone();
}

void frmTime::showEvent(QShowEvent* event) {
    if (!centred_ && owner_) {
        centred_ = true;
        // The dialog's own frame is not known before it is shown; the owner's
        // decorations are the best guess of it.
        const QSize framed = size() + owner_->frameGeometry().size() - owner_->size();
        move(owner_->frameGeometry().center() - QPoint(framed.width() / 2, framed.height() / 2));
    }
    QWidget::showEvent(event);
}

} // namespace beacons
