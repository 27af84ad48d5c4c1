#pragma once
// The browser frame "Web" of the Setup tab: an embedded browser for the local help
// pages and a few pages about the beacon network, with back, forward and stop
// buttons, an address box whose list remembers the visited addresses, and a status
// line. The tab shows no messages of its own: pages that cannot be loaded are
// reported by the browser in its own view.
//
// Starting the browser engine takes a noticeable part of a second, so the pane
// starts without it: the engine's module is loaded and its view made shortly
// after the pane is first painted. Pages asked for before then (the start page, a
// help page) are kept and loaded then, one after the other, so the address list
// and the back and forward history come out as if the engine had been there from
// the start.

#include "AddressHistory.h"

#include <QDir>
#include <QGroupBox>
#include <QList>
#include <QString>
#include <QUrl>
#include <array>

class QComboBox;
class QLabel;
class QToolButton;

namespace beacons {

class BrowserView;
class SettingsStore;

class WebPane : public QGroupBox {
    Q_OBJECT
public:
    // workingFolder: where the help pages lie; browserModule: the browser
    // engine's module file (ProgramFolders::browserModule).
    WebPane(QWidget* parent, const QString& workingFolder, const QString& browserModule);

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
    // pages asked for before then wait for it. When the module cannot be loaded,
    // the status line says why and the pane stays empty; it is not tried again.
    static constexpr int kCreateAfterPaintMs = 700;
    void createBrowser();
    bool hasBrowser() const { return webBeacons != nullptr; }

    const AddressHistory& history() const { return history_; }

    // Controls, named as in the window's layout. cmdWebDirection[2] is not used (null).
    std::array<QToolButton*, 4> cmdWebDirection{};
    QComboBox* cmbWebAddresses;
    // The engine's view (a QWebEngineView; its "url" and "title" properties tell
    // what it shows). Null until the engine has started; an empty area stands in
    // its place until then.
    QWidget* webBeacons = nullptr;
    QLabel* lblWebStatusInformation;

signals:
    // The engine and its view exist now (webBeacons).
    void browserCreated();
    // Every navigation, of the page and of frames inside it, before it starts.
    void navigationAnnounced(const QUrl& url, bool isMainFrame);
    // A page load has ended, successfully or not.
    void loadFinished(bool ok);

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
    QString browserModule_;
    AddressHistory history_;
    BrowserView* view_ = nullptr; // owned by its widget, webBeacons
    // Where the view goes; shown until the engine has started.
    QWidget* placeholder_;
    bool creationAsked_ = false;
    bool browserFailed_ = false; // the module could not be loaded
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
