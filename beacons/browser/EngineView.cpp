// The browser module: the engine's view behind the BrowserView interface.
#include "BrowserView.h"

#include <QLoggingCategory>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace beacons {
namespace {

// Announces every navigation, of the page and of frames inside it, before it
// starts; every navigation goes ahead.
class AnnouncingPage : public QWebEnginePage {
public:
    AnnouncingPage(std::function<void(const QUrl&, bool)> announce, QObject* parent)
        : QWebEnginePage(parent), announce_(std::move(announce)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (announce_)
            announce_(url, isMainFrame);
        return true;
    }

private:
    const std::function<void(const QUrl&, bool)> announce_;
};

class EngineView : public QWebEngineView, public BrowserView {
public:
    EngineView(QWidget* parent, const BrowserEvents& events)
        : QWebEngineView(parent), events_(events) {
        auto* page = new AnnouncingPage(events_.navigation, this);
        setPage(page);
        connect(page, &QWebEnginePage::loadStarted, this, [this] {
            if (events_.loadStarted)
                events_.loadStarted();
        });
        connect(page, &QWebEnginePage::loadProgress, this, [this](int percent) {
            if (events_.loadProgress)
                events_.loadProgress(percent);
        });
        connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            if (events_.loadFinished)
                events_.loadFinished(ok);
        });
        connect(page, &QWebEnginePage::linkHovered, this, [this](const QString& url) {
            if (events_.linkHovered)
                events_.linkHovered(url);
        });
    }

    QWidget* widget() override { return this; }
    void load(const QUrl& url) override { QWebEngineView::load(url); }
    void back() override { QWebEngineView::back(); }
    void forward() override { QWebEngineView::forward(); }
    void stop() override { QWebEngineView::stop(); }

private:
    const BrowserEvents events_;
};

} // namespace
} // namespace beacons

extern "C" Q_DECL_EXPORT beacons::BrowserView*
beaconsMakeBrowserView_1(QWidget* parent, const beacons::BrowserEvents& events) {
    // The engine writes a block about its graphics set-up to the terminal as it
    // starts; it says nothing the user can act on. A user's own logging rules win.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    return new beacons::EngineView(parent, events);
}
