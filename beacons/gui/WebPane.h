#pragma once
// The browser frame "Web" of the Setup tab: an embedded browser for the local help
// pages and a few pages about the beacon network, with back, forward and stop
// buttons, an address box whose list remembers the visited addresses, and a status
// line. The tab shows no messages of its own: pages that cannot be loaded are
// reported by the browser in its own view.
//
// Starting the browser engine takes a noticeable part of a second, so the pane
// starts without it: the engine and its view are made when the pane is first
// painted, right after the window has been drawn. Pages asked for before then (the
// start page, a help page) are kept and loaded then, one after the other, so the
// address list and the back and forward history come out as if the engine had been
// there from the start.

#include "AddressHistory.h"

#include <QDir>
#include <QGroupBox>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <array>

class QComboBox;
class QLabel;
class QToolButton;
class QWebEngineView;

namespace beacons {

class SettingsStore;

// Announces every navigation, of the page and of frames inside it, before it
// starts; every navigation goes ahead.
class BeaconsWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;

signals:
    void navigationAnnounced(const QUrl& url, bool isMainFrame);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

class WebPane : public QGroupBox {
    Q_OBJECT
public:
    // workingFolder: where the help pages lie (the process's working folder).
    explicit WebPane(QWidget* parent = nullptr, const QString& workingFolder = QDir::currentPath());

    // Start-up: the three fixed addresses from `store` (see fixedWebAddresses) into
    // the address list, then the start page. Each step is done on its own. Does not
    // start the browser engine.
    void startUp(const SettingsStore& store);

    // Shows a help page of the working folder. `name` is a file name such as
    // "Welcome.htm" (a leading ".\" or "./" is allowed); letter case does not matter,
    // and a file of the folder whose name matches ignoring case is shown. A page that
    // is not there is reported by the browser. Does not switch tabs.
    void showHelpPage(const QString& name);
    // The file URL showHelpPage loads for `name`.
    QUrl helpPageUrl(const QString& name) const;

    // Navigates to an address as typed in the address box; blank text does nothing.
    void navigateTo(const QString& address);

    // Click of a direction button: 0 back, 1 forward, 3 stop; any other index nothing
    // (nor anything before the engine has started).
    void cmdWebDirection_Click(int index);

    // Starts the browser engine and its view if that has not happened yet, then loads
    // the pages asked for so far. Runs by itself after the pane's first painting.
    // The engine is created this long after the pane was first painted (ms);
    // pages asked for before then wait for it.
    static constexpr int kCreateAfterPaintMs = 700;
    void createBrowser();
    bool hasBrowser() const { return webBeacons != nullptr; }

    const AddressHistory& history() const { return history_; }
    // The browser's page; null until the engine has started.
    BeaconsWebPage* page() const { return page_; }

    // Controls, named as in the window's layout. cmdWebDirection[2] is not used (null).
    std::array<QToolButton*, 4> cmdWebDirection{};
    QComboBox* cmbWebAddresses;
    // Null until the engine has started; an empty area stands in its place until then.
    QWebEngineView* webBeacons = nullptr;
    QLabel* lblWebStatusInformation;

signals:
    // The engine and its view exist now (webBeacons, page()).
    void browserCreated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Loads `url` now, or after the pages still waiting, or once the engine is there.
    void load(const QUrl& url);
    void loadNextWaiting();
    void recordNavigation(const QUrl& url);
    void showAddressList();
    void setStatus(const QString& text);

    QDir workingFolder_;
    AddressHistory history_;
    BeaconsWebPage* page_ = nullptr;
    // Where the view goes; shown until the engine has started.
    QWidget* placeholder_;
    bool creationAsked_ = false;
    // Pages asked for and not yet handed to the engine, oldest first. While the list
    // is not empty, each is loaded when the one before has finished loading.
    QList<QUrl> waiting_;
    bool replaying_ = false;
    // The status of the page load, shown again when the pointer leaves a link.
    QString loadStatus_;
};

// The About box's text and its title, a line of acknowledgements.
QString aboutText();
QString aboutTitle();

} // namespace beacons
