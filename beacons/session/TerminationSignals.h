#pragma once
// Turns SIGTERM, SIGHUP and SIGINT (the session ending, `kill`, a service
// manager stopping the program, Ctrl+C in its terminal) into a Qt signal in
// the event loop, so that the program closes as File > Exit does instead of
// being ended where it stands. The handler only writes the signal's number to
// a pipe, which is all a handler may safely do; a socket notifier on the
// pipe's other end delivers it on the thread that made the object.
//
// catchSignals() installs the handler at once, as early in start-up as
// possible; a signal that comes before the object exists waits in the pipe and
// is delivered once the object is made and the event loop runs.

#include <QObject>

class QSocketNotifier;

namespace beacons {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handler for the three signals (once per process); false when
    // the pipe cannot be made, and the signals keep their default action.
    static bool catchSignals();

    // Calls catchSignals() and listens to the pipe.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    // One of the signals came (its number, e.g. 15 for SIGTERM); once per
    // signal delivered.
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace beacons
