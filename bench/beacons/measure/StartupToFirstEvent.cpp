// Start-up of the program to its first spectrum: builds the main window as
// main.cpp does (same attribute, names, default environment), shows it, and
// prints the time from process start, and from entry to main(), to the first
// expose of the window, to the end of its first painting (firstPainted) and to
// the first SpectrumUpdate of its spectrum component; then quits. Built into the program's working
// folder so that the data files and the signal library are where the program finds them.
//
//   startup_to_spectrum        (run under X, e.g. Xvfb; see startup.sh)
// Output, one line: key=value pairs, times in ms.
#include "DrawingSetup.h"
#include "Receiver.h"
#include "StartupClock.h"
#include "WinPSKX.h"
#include "frmBeacons.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

class ExposeWatch : public QObject {
public:
    ExposeWatch(const measure::StartupClock& clock, QWidget* window)
        : clock_(clock), window_(window) {}
    double fromStart = -1, fromMain = -1;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (fromStart < 0 && event->type() == QEvent::Expose && window_->windowHandle() &&
            object == window_->windowHandle() && window_->windowHandle()->isExposed()) {
            fromStart = clock_.sinceProcessStart();
            fromMain = clock_.sinceMain();
        }
        return false;
    }

private:
    const measure::StartupClock& clock_;
    QWidget* window_;
};

} // namespace

int main(int argc, char* argv[]) {
    const measure::StartupClock clock;
    // As the program's main() sets up its window.
    beacons::prepareDrawing();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Beacons"));
    QGuiApplication::setDesktopFileName(QStringLiteral(BEACONS_APP_ID));
    beacons::frmBeacons window;
    ExposeWatch expose(clock, &window);
    app.installEventFilter(&expose);
    double paintedFromStart = -1, paintedFromMain = -1;
    QObject::connect(&window, &beacons::frmBeacons::firstPainted, &window, [&] {
        paintedFromStart = clock.sinceProcessStart();
        paintedFromMain = clock.sinceMain();
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(BEACONS_APP_ID)));
    });
    bool done = false;
    if (window.receiver()) {
        QObject::connect(
            window.receiver(), &beacons::Receiver::SpectrumUpdate, &app, [&](int32_t, int32_t) {
                if (done)
                    return;
                done = true;
                const double fromStart = clock.sinceProcessStart();
                const double fromMain = clock.sinceMain();
                std::printf("window=frmBeacons main_after_start=%.1f "
                            "expose_from_start=%.1f expose_from_main=%.1f "
                            "painted_from_start=%.1f painted_from_main=%.1f "
                            "spectrum_from_start=%.1f spectrum_from_main=%.1f "
                            "simulated=%d input=\"%s\" platform=%s\n",
                            clock.mainAfterProcessStart(), expose.fromStart, expose.fromMain,
                            paintedFromStart, paintedFromMain, fromStart, fromMain,
                            window.receiver()->isSimulated() ? 1 : 0,
                            qPrintable(window.WinPSKX1->inputCaption()),
                            qPrintable(QGuiApplication::platformName()));
                std::fflush(stdout);
                QTimer::singleShot(0, &app, &QCoreApplication::quit);
            });
    }
    QTimer::singleShot(30000, &app, [&] {
        std::printf("window=frmBeacons no SpectrumUpdate within 30 s\n");
        std::fflush(stdout);
        QCoreApplication::exit(1);
    });
    window.show();
    return QApplication::exec();
}
