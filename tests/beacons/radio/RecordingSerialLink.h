#pragma once
// A serial link for tests: records every write as one element, so that tests see the
// write boundaries, and every open and close. An open can be made to fail.

#include "SerialLink.h"

#include <QStringList>

namespace beacons {

class RecordingSerialLink : public SerialLink {
public:
    bool PortOpen() const override { return open_; }

    bool setPortOpen(bool open) override {
        if (!open) {
            if (open_)
                ++closes;
            open_ = false;
            return true;
        }
        ++openAttempts;
        if (!refusal.isEmpty()) {
            open_ = false;
            setErrorText(refusal);
            return false;
        }
        open_ = true;
        openedPort = CommPort();
        openedSettings = Settings();
        return true;
    }

    void Output(const QByteArray& bytes) override {
        if (open_)
            writes.append(bytes);
    }

    // Behaves like a device that vanished under way.
    void loseDevice(const QString& text) {
        open_ = false;
        reportLost(text);
    }

    CommandWrites writes;
    int openAttempts = 0;
    int closes = 0;
    int16_t openedPort = -1;
    QString openedSettings;
    QString refusal; // when not empty, every open fails with this text

private:
    bool open_ = false;
};

} // namespace beacons
