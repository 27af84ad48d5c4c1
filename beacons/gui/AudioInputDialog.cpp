#include "AudioInputDialog.h"

#include "AudioSource.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace beacons {

namespace {
constexpr int kChoiceRole = Qt::UserRole;
constexpr int kWavRole = Qt::UserRole + 1;
} // namespace

AudioInputDialog::AudioInputDialog(const QString& current, QWidget* parent) : QDialog(parent) {
    const QStringList inputs = availableAudioInputs();
    build(current, inputs, inputs.isEmpty());
}

AudioInputDialog::AudioInputDialog(const QString& current, const QStringList& inputs,
                                   QWidget* parent)
    : QDialog(parent) {
    build(current, inputs, inputs.isEmpty());
}

void AudioInputDialog::build(const QString& current, const QStringList& inputs, bool noInputs) {
    setObjectName(QStringLiteral("frmAudioInput"));
    setWindowTitle(QStringLiteral("Audio Input"));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("Audio for the spectrum display comes from:"), this);
    layout->addWidget(caption);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("lstAudioInput"));
    auto add = [this](const QString& text, const QString& stored) {
        auto* item = new QListWidgetItem(text, list_);
        item->setData(kChoiceRole, stored);
        return item;
    };
    QListWidgetItem* selected = nullptr;
    const QString wavPrefix = QString::fromLatin1(kWavFileChoicePrefix);
    const QString simulated = QString::fromLatin1(kSimulatedReceiverChoice);
    if (!noInputs) {
        const QString def = defaultAudioInput();
        QListWidgetItem* item =
            add(def.isEmpty() ? QStringLiteral("System default input")
                              : QStringLiteral("System default input (%1)").arg(def),
                QString());
        if (current.isEmpty())
            selected = item;
    }
    for (const QString& name : inputs) {
        QListWidgetItem* item = add(name, name);
        if (!selected && !current.isEmpty() && name.compare(current, Qt::CaseInsensitive) == 0)
            selected = item;
    }
    QListWidgetItem* sim = add(simulated, simulated);
    if (current.compare(simulated, Qt::CaseInsensitive) == 0 || (noInputs && current.isEmpty()))
        selected = sim;
    if (current.startsWith(wavPrefix, Qt::CaseInsensitive))
        wavPath_ = current.mid(wavPrefix.size()).trimmed();
    QListWidgetItem* wav =
        add(wavPath_.isEmpty() ? QStringLiteral("WAV file…")
                               : QStringLiteral("WAV file: %1").arg(QFileInfo(wavPath_).fileName()),
            QString());
    wav->setData(kWavRole, true);
    if (!wavPath_.isEmpty() && !selected)
        selected = wav;
    if (!selected && !current.isEmpty()) {
        // A stored input that is not present now: keep it listed, so OK keeps it.
        selected = add(QStringLiteral("%1 (not present)").arg(current), current);
    }
    list_->setCurrentItem(selected ? selected : list_->item(0));
    layout->addWidget(list_);

    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("lblNoInput"));
    note_->setWordWrap(true);
    note_->setText(noInputs ? QStringLiteral("This machine has no audio input: the simulated "
                                             "receiver is used.")
                            : QStringLiteral("The simulated receiver shows made-up signals, "
                                             "not what your radio hears."));
    layout->addWidget(note_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* browse = buttons->addButton(QStringLiteral("&WAV file…"), QDialogButtonBox::ActionRole);
    connect(browse, &QPushButton::clicked, this, &AudioInputDialog::browseWav);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        QListWidgetItem* item = list_->currentItem();
        if (item && item->data(kWavRole).toBool() && wavPath_.isEmpty()) {
            browseWav();
            if (wavPath_.isEmpty())
                return; // nothing chosen: stay open
        }
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this,
            [buttons](QListWidgetItem*) { emit buttons->accepted(); });
    layout->addWidget(buttons);
    resize(420, 300);
}

void AudioInputDialog::browseWav() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("WAV file"), wavPath_,
                                                      QStringLiteral("WAV files (*.wav *.WAV)"));
    if (path.isEmpty())
        return;
    wavPath_ = path;
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        if (item->data(kWavRole).toBool()) {
            item->setText(QStringLiteral("WAV file: %1").arg(QFileInfo(path).fileName()));
            list_->setCurrentItem(item);
        }
    }
}

QString AudioInputDialog::choice() const {
    QListWidgetItem* item = list_->currentItem();
    if (!item)
        return QString();
    if (item->data(kWavRole).toBool())
        return QString::fromLatin1(kWavFileChoicePrefix) + wavPath_;
    return item->data(kChoiceRole).toString();
}

bool AudioInputDialog::getChoice(QWidget* parent, const QString& current, QString* choice) {
    AudioInputDialog dialog(current, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (choice)
        *choice = dialog.choice();
    return true;
}

} // namespace beacons
