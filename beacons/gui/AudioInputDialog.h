#pragma once
// A small dialog to pick a receiver's audio input: the system's default
// input, each audio input by name (QMediaDevices::audioInputs), the simulated
// receiver and a WAV file. It returns the choice as the text stored under
// "AudioInput" (see AudioSource.h); Receiver::selectAudioInput stores it and
// switches to it.

#include <QDialog>
#include <QStringList>

class QListWidget;
class QLabel;

namespace beacons {

class AudioInputDialog : public QDialog {
    Q_OBJECT
public:
    // current: the stored choice, preselected. inputs: the audio inputs to
    // list; queried from Qt Multimedia when not given.
    explicit AudioInputDialog(const QString& current, QWidget* parent = nullptr);
    AudioInputDialog(const QString& current, const QStringList& inputs, QWidget* parent = nullptr);

    // The chosen entry as stored text ("" default input, "Simulated receiver",
    // "WAV file:<path>", or an input's name).
    QString choice() const;
    QListWidget* list() const { return list_; }

    // Shows the dialog modally; true and *choice set when the user chose OK.
    static bool getChoice(QWidget* parent, const QString& current, QString* choice);

private:
    void build(const QString& current, const QStringList& inputs, bool noInputs);
    void browseWav();

    QListWidget* list_ = nullptr;
    QLabel* note_ = nullptr;
    QString wavPath_;
};

} // namespace beacons
