#include "HamlibThread.h"

#include <csignal>
#include <pthread.h>

namespace beacons {

void HamlibThread::run() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    exec();
}

HamlibWorkerHost::HamlibWorkerHost(QObject* worker) : thread_(new HamlibThread) {
    worker->moveToThread(thread_);
    QObject::connect(thread_, &QThread::finished, worker, &QObject::deleteLater);
    thread_->start();
}

HamlibWorkerHost::~HamlibWorkerHost() {
    thread_->quit();
    if (thread_->wait(kStopWaitMs)) {
        delete thread_;
        return;
    }
    // A Hamlib call is still waiting for its device. The thread deletes the worker (which
    // closes the device) once the call returns, and then itself.
    QObject::connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
}

} // namespace beacons
