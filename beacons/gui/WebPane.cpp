#include "WebPane.h"

#include "SettingsStore.h"
#include "Twips.h"
#include "Widgets.h"

#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineHistory>
#include <QWebEngineView>

namespace beacons {

bool BeaconsWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    emit navigationAnnounced(url, isMainFrame);
    return true;
}

WebPane::WebPane(QWidget* parent, const QString& workingFolder)
    : QGroupBox(tr("Web"), parent), workingFolder_(workingFolder) {
    setFixedSize(px(9015), px(7815));
    setFont(designFont());

    const struct {
        int index;
        int left;
        QStyle::StandardPixmap picture;
        const char* name;
    } buttons[] = {
        {0, 120, QStyle::SP_ArrowBack, QT_TR_NOOP("Back")},
        {1, 840, QStyle::SP_ArrowForward, QT_TR_NOOP("Forward")},
        {3, 8280, QStyle::SP_BrowserStop, QT_TR_NOOP("Stop")},
    };
    for (const auto& b : buttons) {
        auto* button = new QToolButton(this);
        button->setGeometry(twipsRect(b.left, 240, 615, 375));
        button->setIcon(style()->standardIcon(b.picture));
        button->setAccessibleName(tr(b.name));
        const int index = b.index;
        connect(button, &QToolButton::clicked, this,
                [this, index] { cmdWebDirection_Click(index); });
        cmdWebDirection[b.index] = button;
    }

    cmbWebAddresses = new QComboBox(this);
    cmbWebAddresses->setGeometry(twipsRect(1680, 240, 6375, 315));
    cmbWebAddresses->setEditable(true);
    // The list is kept by AddressHistory alone: the box never adds, sorts or merges
    // entries itself, and completion must not change the letter case of typed text.
    cmbWebAddresses->setInsertPolicy(QComboBox::NoInsert);
    cmbWebAddresses->setDuplicatesEnabled(true);
    cmbWebAddresses->completer()->setCaseSensitivity(Qt::CaseSensitive);
    // Enter is taken here, once: a key typed by the user arrives at the combo box,
    // which hands it to its line edit past any filter there; a key sent to the line
    // edit itself arrives there.
    cmbWebAddresses->installEventFilter(this);
    cmbWebAddresses->lineEdit()->installEventFilter(this);
    connect(cmbWebAddresses, &QComboBox::activated, this,
            [this](int index) { navigateTo(cmbWebAddresses->itemText(index)); });

    // An empty page until the engine has started.
    placeholder_ = new QWidget(this);
    placeholder_->setGeometry(twipsRect(120, 720, 8775, 6615));
    placeholder_->setBackgroundRole(QPalette::Base);
    placeholder_->setAutoFillBackground(true);
    placeholder_->installEventFilter(this);

    lblWebStatusInformation = new QLabel(tr("Web Status"), this);
    lblWebStatusInformation->setGeometry(twipsRect(120, 7440, 8775, 255));
}

void WebPane::createBrowser() {
    if (webBeacons)
        return;
    page_ = new BeaconsWebPage(this);
    webBeacons = new QWebEngineView(this);
    webBeacons->setPage(page_);
    webBeacons->setGeometry(placeholder_->geometry());
    // In the place the view has in the layout: after the address box.
    setTabOrder(cmbWebAddresses, webBeacons);

    connect(page_, &BeaconsWebPage::navigationAnnounced, this,
            [this](const QUrl& url, bool) { recordNavigation(url); });
    connect(page_, &QWebEnginePage::loadStarted, this, [this] {
        loadStatus_ = tr("Opening page...");
        setStatus(loadStatus_);
    });
    connect(page_, &QWebEnginePage::loadProgress, this, [this](int percent) {
        if (percent > 0 && percent < 100) {
            loadStatus_ = tr("Opening page... %1%").arg(percent);
            setStatus(loadStatus_);
        }
    });
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        loadStatus_ = ok ? tr("Done") : tr("The page could not be opened");
        setStatus(loadStatus_);
    });
    connect(page_, &QWebEnginePage::linkHovered, this,
            [this](const QString& url) { setStatus(url.isEmpty() ? loadStatus_ : url); });
    connect(page_, &QWebEnginePage::loadFinished, this, &WebPane::loadNextWaiting);

    placeholder_->hide();
    webBeacons->show();
    emit browserCreated();
    loadNextWaiting();
}

void WebPane::load(const QUrl& url) {
    if (!webBeacons || replaying_) {
        waiting_.append(url);
        return;
    }
    webBeacons->load(url);
}

void WebPane::loadNextWaiting() {
    replaying_ = !waiting_.isEmpty();
    if (replaying_)
        webBeacons->load(waiting_.takeFirst());
}

void WebPane::startUp(const SettingsStore& store) {
    const auto fixed = fixedWebAddresses(store);
    for (const QString& address : fixed) {
        history_.addEntry(address);
        showAddressList();
    }
    showHelpPage(QStringLiteral("welcome.htm"));
}

QUrl WebPane::helpPageUrl(const QString& name) const {
    QString fileName = name;
    fileName.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Only a page of the working folder, whatever path the name carries.
    fileName = fileName.section(QLatin1Char('/'), -1);
    const QStringList files = workingFolder_.entryList(QDir::Files | QDir::Readable);
    if (!files.contains(fileName, Qt::CaseSensitive)) {
        for (const QString& file : files) {
            if (file.compare(fileName, Qt::CaseInsensitive) == 0) {
                fileName = file;
                break;
            }
        }
    }
    return QUrl::fromLocalFile(workingFolder_.absoluteFilePath(fileName));
}

void WebPane::showHelpPage(const QString& name) {
    load(helpPageUrl(name));
}

void WebPane::navigateTo(const QString& address) {
    const QString text = address.trimmed();
    if (text.isEmpty())
        return;
    const QUrl url = QUrl::fromUserInput(text, workingFolder_.absolutePath());
    if (url.isValid())
        load(url);
}

void WebPane::cmdWebDirection_Click(int index) {
    // Back with no earlier page, forward with no later one and stop with nothing
    // loading do nothing.
    if (!webBeacons)
        return;
    switch (index) {
    case 0:
        webBeacons->back();
        break;
    case 1:
        webBeacons->forward();
        break;
    case 3:
        webBeacons->stop();
        break;
    default:
        break;
    }
}

bool WebPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == placeholder_ && event->type() == QEvent::Paint && !creationAsked_) {
        // Well after this painting has reached the screen: the engine takes a
        // few hundred milliseconds of the user-interface thread, which the
        // window's first spectrum (a quarter of a second of audio after start)
        // should not wait for.
        creationAsked_ = true;
        QTimer::singleShot(kCreateAfterPaintMs, this, &WebPane::createBrowser);
    }
    if ((watched == cmbWebAddresses || watched == cmbWebAddresses->lineEdit()) &&
        event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Handled here, so the box's own Enter handling cannot replace the text by a
            // list entry that differs only in letter case.
            navigateTo(cmbWebAddresses->currentText());
            return true;
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

void WebPane::recordNavigation(const QUrl& url) {
    history_.record(url.toString());
    showAddressList();
}

void WebPane::showAddressList() {
    const QSignalBlocker block(cmbWebAddresses);
    cmbWebAddresses->clear();
    cmbWebAddresses->addItems(history_.entries());
    cmbWebAddresses->setCurrentIndex(-1);
    cmbWebAddresses->setEditText(history_.current());
}

void WebPane::setStatus(const QString& text) {
    lblWebStatusInformation->setText(text);
}

QString aboutText() {
    return QStringLiteral("Beacons - V1.0 - 010701");
}

QString aboutTitle() {
    return QObject::tr("With thanks to the NCDXF and IARU beacon keepers, and to the Qt and "
                       "FFTW authors");
}

} // namespace beacons
