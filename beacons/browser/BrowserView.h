#pragma once
// The browser engine's view as the browser pane uses it.
//
// The engine (Qt WebEngine and the Chromium it carries) lives in a module of its
// own, libbeacons_browser.so, which the pane loads the first time it needs the
// engine. The program itself does not link the engine's libraries: loading and
// relocating them took a large part of the time to the first window.
//
// Only this header is shared between the program and the module; everything in
// it is inline, so the module needs nothing from the program.

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace beacons {

// What the view reports; every member may be left empty.
struct BrowserEvents {
    // Every navigation, of the page and of frames inside it, before it starts.
    std::function<void(const QUrl& url, bool isMainFrame)> navigation;
    std::function<void()> loadStarted;
    std::function<void(int percent)> loadProgress;
    std::function<void(bool ok)> loadFinished;
    // The link under the pointer; empty when the pointer leaves it.
    std::function<void(const QString& url)> linkHovered;
};

class BrowserView {
public:
    virtual ~BrowserView() = default;
    // The view's widget, a child of the parent it was made with, which owns it;
    // deleting the widget deletes this object too.
    virtual QWidget* widget() = 0;
    virtual void load(const QUrl& url) = 0;
    // Back with no earlier page, forward with no later one and stop with nothing
    // loading do nothing.
    virtual void back() = 0;
    virtual void forward() = 0;
    virtual void stop() = 0;
};

// The module's one entry, looked up by this name: makes a view as a child of
// `parent`. The name carries the version of this header, so a module built
// against another version is refused rather than called.
using MakeBrowserView = BrowserView* (*)(QWidget* parent, const BrowserEvents& events);
inline constexpr const char* kMakeBrowserViewEntry = "beaconsMakeBrowserView_1";

} // namespace beacons
