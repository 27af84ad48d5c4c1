// The floor for start-up: an empty QMainWindow, shown, quitting at the end of
// its first paint. Prints the time from process start, and from entry to
// main(), to its first expose and to the end of its first paint.
//
//   startup_bare_window            (run under X, e.g. Xvfb; see startup.sh)
//   startup_bare_window --caption  the same window with one line of text in it:
//                                  the floor for any window that draws text
// Built as startup_bare_window_all_libraries, it also loads every shared library
// the program loads, without using them.
// Output, one line: key=value pairs, times in ms.
#include "StartupClock.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

class BareWindow : public QMainWindow {
public:
    BareWindow(const measure::StartupClock& clock, const char* name) : clock_(clock), name_(name) {}
    double exposeFromStart = -1, exposeFromMain = -1;

protected:
    void paintEvent(QPaintEvent* event) override {
        QMainWindow::paintEvent(event);
        if (painted_)
            return;
        painted_ = true;
        // The end of the first painting is the next turn of the event loop, after
        // the children have painted and the picture has gone to the screen: the
        // moment the program's window announces as painted.
        QTimer::singleShot(0, qApp, [this] {
            std::printf("window=%s main_after_start=%.1f expose_from_start=%.1f "
                        "expose_from_main=%.1f paint_from_start=%.1f paint_from_main=%.1f "
                        "platform=%s\n",
                        name_, clock_.mainAfterProcessStart(), exposeFromStart, exposeFromMain,
                        clock_.sinceProcessStart(), clock_.sinceMain(),
                        qPrintable(QGuiApplication::platformName()));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }

private:
    const measure::StartupClock& clock_;
    const char* name_;
    bool painted_ = false;
};

class ExposeWatch : public QObject {
public:
    explicit ExposeWatch(BareWindow* window, const measure::StartupClock& clock)
        : window_(window), clock_(clock) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (window_->exposeFromStart < 0 && event->type() == QEvent::Expose &&
            window_->windowHandle() && object == window_->windowHandle() &&
            window_->windowHandle()->isExposed()) {
            window_->exposeFromStart = clock_.sinceProcessStart();
            window_->exposeFromMain = clock_.sinceMain();
        }
        return false;
    }

private:
    BareWindow* window_;
    const measure::StartupClock& clock_;
};

} // namespace

int main(int argc, char* argv[]) {
    const measure::StartupClock clock;
    QApplication app(argc, argv);
    const bool caption = app.arguments().contains(QStringLiteral("--caption"));
#ifdef ALL_LIBRARIES
    BareWindow window(clock, caption ? "QMainWindow+QLabel+libraries" : "QMainWindow+libraries");
#else
    BareWindow window(clock, caption ? "QMainWindow+QLabel" : "QMainWindow");
#endif
    if (caption)
        window.setCentralWidget(new QLabel(QStringLiteral("Beacon on the air: 4U1UN")));
    ExposeWatch watch(&window, clock);
    app.installEventFilter(&watch);
    window.resize(640, 480);
    window.show();
    return QApplication::exec();
}
