#pragma once
// A radio driven through the Hamlib library, from a thread of its own: the user-interface
// thread only queues requests (open, tune, close) and hears back through signals, so a
// slow or absent radio never stalls the scan or the window.
//
// Tuning requests are taken newest first: a request still waiting when a newer one arrives
// is dropped, so a radio that takes seconds to answer is never more than one request
// behind. A request that fails (no answer, refusal, radio gone) closes the radio; the next
// request opens it again with the same settings.

#include "HamlibModels.h"

#include <QObject>
#include <atomic>
#include <memory>

namespace beacons {

class HamlibWorkerHost;
class RigWorker;

class HamlibRadio : public QObject {
    Q_OBJECT
public:
    explicit HamlibRadio(QObject* parent = nullptr);
    // Closes the radio (waits a few seconds at most for a request under way).
    ~HamlibRadio() override;

    // Closes any open radio and opens one with these settings. Tuning requests before the
    // first open are dropped; after a failed open each request tries again.
    void open(const HamlibRigSettings& settings);
    // Closes the radio; tuning requests are dropped until the next open.
    void close();
    // Sets dial frequency hz (Hz, above 0), then mode USB with passband normal when
    // setModeUsb, then reads the frequency back.
    void tune(int32_t hz, bool setModeUsb);

    // Whether open has been asked for since the last close.
    bool wanted() const { return wanted_; }

signals:
    // The radio opened; description names model and port, e.g. "Hamlib NET rigctl at
    // localhost:4532".
    void opened(const QString& description);
    // A tuning request was carried out: hz was set at frequencySetNs (monotonicNs) and
    // the radio then read readBackHz (-1 when it could not be read). warning is empty, or
    // says what else went wrong (mode USB refused).
    void tuned(qint32 hz, qint64 readBackHz, qint64 frequencySetNs, const QString& warning);
    // Opening or tuning failed; text says so in words, with Hamlib's error text.
    void failed(const QString& text);

private:
    std::shared_ptr<std::atomic<quint64>> latestTune_;
    RigWorker* worker_;
    std::unique_ptr<HamlibWorkerHost> host_;
    bool wanted_ = false;
};

} // namespace beacons
