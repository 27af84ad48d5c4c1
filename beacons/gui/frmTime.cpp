#include "frmTime.h"

#include "TimeExchange.h"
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
      owner_(owner), Winsock1(new TimeExchange(timePort, this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowTitle(tr("Set Time"));
    // The layout was drawn for the design font; the platform's default is wider.
    setFont(designFont());

    menuBar = new QMenuBar(this);
    mnuSetTimeExit = menuBar->addAction(tr("E&xit"));
    connect(mnuSetTimeExit, &QAction::triggered, this, &QWidget::close);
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

    // The window is the frame plus 360 by 720 twips, which holds the borders, the caption
    // and the menu bar; the client area is sized from the menu bar's real height.
    setFixedSize(px(3375 + 240), menuHeight + frame.bottom() + 1 + px(120));

    // Dialog load: the server list in its order, the first entry chosen.
    for (const char* host : kTimeServers)
        cmbSynchTime->addItem(QString::fromLatin1(host));
    cmbSynchTime->setCurrentIndex(0);

    showMessage = [this](QMessageBox::Icon icon, const QString& text, const QString& title) {
        defaultMessage(icon, text, title);
    };

    connect(cmdSynchTime, &QPushButton::clicked, this, &frmTime::startExchange);
    // Enter is taken here: the editable box reports one Enter press as two
    // returnPressed signals, which would open a connection only to drop it.
    cmbSynchTime->lineEdit()->installEventFilter(this);
    connect(cmdTimeToWWV, &QPushButton::clicked, this, &frmTime::cmdTimeToWWV_Click);
    connect(Winsock1, &TimeExchange::replyComplete, this, &frmTime::onReplyComplete);
}

frmTime::~frmTime() = default;

void frmTime::startExchange() {
    Winsock1->start(cmbSynchTime->currentText());
}

void frmTime::onReplyComplete(const QByteArray& reply, float transferDelaySeconds) {
    const TimeReplyResult result = evaluateTimeReply(reply, transferDelaySeconds);
    switch (result.status) {
    case TimeReplyStatus::InvalidLength:
        if (showMessage)
            showMessage(QMessageBox::Critical,
                        tr("NTP Server returned an invalid response. Try another!"),
                        tr("Invalid Response"));
        return;
    case TimeReplyStatus::OutOfRange:
        return;
    case TimeReplyStatus::Valid:
        break;
    }
    QPointer<frmTime> self(this);
    clockSetter_.setSystemTime(result.time, [self](bool accepted, const QString& reason) {
        if (self)
            self->onClockSet(accepted, reason);
    });
}

void frmTime::onClockSet(bool accepted, const QString& reason) {
    if (!showMessage)
        return;
    if (accepted)
        showMessage(QMessageBox::Information, tr("Clock synchronized succesfully."),
                    tr("Tick Tock"));
    else
        showMessage(QMessageBox::Warning, tr("The computer clock was not set: %1").arg(reason),
                    tr("Clock Not Set"));
}

bool frmTime::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cmbSynchTime->lineEdit() && event->type() == QEvent::KeyPress) {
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

void frmTime::defaultMessage(QMessageBox::Icon icon, const QString& text, const QString& title) {
    // Modal for this dialog only, and without a nested event loop, so the main
    // window keeps scanning while the box is up.
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

void frmTime::showEvent(QShowEvent* event) {
    if (!centred_ && owner_) {
        centred_ = true;
        move(owner_->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    QWidget::showEvent(event);
}

} // namespace beacons
