#include "ExportHistoryDialog.h"

#include "HistoryCsv.h"
#include "UtcText.h"
#include "Widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <limits>

namespace beacons {

namespace {

// In the user's documents folder, or in the home folder where there is none (a new
// account often has no Documents yet, and the export must not fail for want of it).
QString defaultExportFile() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QDir(folder).filePath(QStringLiteral("beacons-history.csv"));
}

} // namespace

ExportHistoryDialog::ExportHistoryDialog(QString databasePath, const Clock& clock, QWidget* parent)
    : QDialog(parent), databasePath_(std::move(databasePath)), clock_(clock) {
    setWindowTitle(QStringLiteral("Export History"));
    setFont(designFont());

    cmbRange = new QComboBox(this);
    cmbRange->setObjectName(QStringLiteral("cmbRange"));
    cmbRange->addItems({QStringLiteral("Last 24 hours"), QStringLiteral("Last 7 days"),
                        QStringLiteral("Everything"), QStringLiteral("Chosen times")});
    txtFrom = new QLineEdit(this);
    txtFrom->setObjectName(QStringLiteral("txtFrom"));
    txtTo = new QLineEdit(this);
    txtTo->setObjectName(QStringLiteral("txtTo"));
    for (QLineEdit* edit : {txtFrom, txtTo}) {
        edit->setPlaceholderText(QStringLiteral("2026-01-01T12:00Z"));
        edit->setToolTip(QStringLiteral("UTC: 2026-01-01T12:00:00Z, 2026-01-01T12:00Z or "
                                        "2026-01-01. Empty: no limit."));
    }
    chkSimulated = new QCheckBox(QStringLiteral("The simulated receiver's reports instead of "
                                                "received ones"),
                                 this);
    chkSimulated->setObjectName(QStringLiteral("chkSimulated"));
    chkSimulated->setToolTip(QStringLiteral("With recordings played as the input, which are "
                                            "dated when they were played"));
    chkNetwork = new QCheckBox(
        QStringLiteral("Other stations' reports as well (shared through the broker)"), this);
    chkNetwork->setObjectName(QStringLiteral("chkNetwork"));
    connect(chkSimulated, &QCheckBox::toggled, chkNetwork,
            [this](bool simulated) { chkNetwork->setEnabled(!simulated); });
    txtFile = new QLineEdit(this);
    txtFile->setObjectName(QStringLiteral("txtFile"));
    txtFile->setText(defaultExportFile());
    cmdBrowse = new QPushButton(QStringLiteral("&Browse..."), this);
    cmdExport = new QPushButton(QStringLiteral("&Export"), this);
    cmdExport->setObjectName(QStringLiteral("cmdExport"));
    cmdExport->setDefault(true);
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    lblResult = new QLabel(this);
    lblResult->setObjectName(QStringLiteral("lblResult"));
    lblResult->setWordWrap(true);
    lblResult->setMinimumHeight(2 * QFontMetrics(font()).lineSpacing());
    lblResult->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Range:"), cmbRange);
    form->addRow(QStringLiteral("&From (UTC):"), txtFrom);
    form->addRow(QStringLiteral("&To (UTC):"), txtTo);
    form->addRow(QString(), chkSimulated);
    form->addRow(QString(), chkNetwork);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(txtFile, 1);
    fileRow->addWidget(cmdBrowse);
    // A row holding a layout gets no buddy from the form, and its label would show the
    // ampersand instead of underlining the key.
    auto* lblFile = new QLabel(QStringLiteral("F&ile:"), this);
    lblFile->setBuddy(txtFile);
    form->addRow(lblFile, fileRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdExport);
    buttons->addWidget(cmdClose);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addWidget(lblResult);
    outer->addLayout(buttons);
    setMinimumWidth(460);

    connect(cmbRange, &QComboBox::activated, this, &ExportHistoryDialog::applyPreset);
    for (QLineEdit* edit : {txtFrom, txtTo}) {
        connect(edit, &QLineEdit::textEdited, this, [this] {
            if (!applyingPreset_)
                cmbRange->setCurrentIndex(ChosenTimes);
        });
    }
    connect(cmdBrowse, &QPushButton::clicked, this, [this] {
        // The file dialog asks itself before a file is chosen that exists.
        const QString path =
            QFileDialog::getSaveFileName(this, QStringLiteral("Export History"), txtFile->text(),
                                         QStringLiteral("CSV files (*.csv);;All files (*)"));
        if (!path.isEmpty()) {
            txtFile->setText(path);
            mayReplace_ = path;
        }
    });
    connect(txtFile, &QLineEdit::textEdited, this, [this] { mayReplace_.clear(); });
    connect(cmdExport, &QPushButton::clicked, this, &ExportHistoryDialog::startExport);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
    applyPreset(Last24Hours);
}

ExportHistoryDialog::~ExportHistoryDialog() {
    if (worker_) {
        cancel_ = true;
        worker_->wait();
    }
}

void ExportHistoryDialog::applyPreset(int preset) {
    cmbRange->setCurrentIndex(preset);
    const int64_t now = clock_.now().toSecsSinceEpoch();
    applyingPreset_ = true;
    switch (preset) {
    case Last24Hours:
        txtFrom->setText(formatUtc(now - 86400));
        txtTo->clear();
        break;
    case Last7Days:
        txtFrom->setText(formatUtc(now - 7 * 86400));
        txtTo->clear();
        break;
    case Everything:
        txtFrom->clear();
        txtTo->clear();
        break;
    default:
        break;
    }
    applyingPreset_ = false;
}

void ExportHistoryDialog::startFrom(Reception reception, int64_t spanSeconds) {
    chkSimulated->setChecked(reception == Reception::Simulated);
    if (spanSeconds == 86400) {
        applyPreset(Last24Hours);
    } else if (spanSeconds == 7 * 86400) {
        applyPreset(Last7Days);
    } else if (spanSeconds > 0) {
        applyPreset(ChosenTimes);
        applyingPreset_ = true;
        txtFrom->setText(formatUtc(clock_.now().toSecsSinceEpoch() - spanSeconds));
        txtTo->clear();
        applyingPreset_ = false;
    }
}

void ExportHistoryDialog::startExport() {
    if (worker_)
        return;
    int64_t from = std::numeric_limits<int64_t>::min();
    int64_t to = std::numeric_limits<int64_t>::max();
    for (auto [edit, bound] : {std::pair{txtFrom, &from}, std::pair{txtTo, &to}}) {
        if (edit->text().trimmed().isEmpty())
            continue;
        const UtcParseResult parsed = parseUtc(edit->text());
        if (!parsed.ok) {
            showResult(false, parsed.error);
            edit->setFocus();
            return;
        }
        *bound = parsed.seconds;
    }
    if (from >= to) {
        showResult(false, QStringLiteral("The range is empty: \"From\" must be before \"To\"."));
        txtTo->setFocus();
        return;
    }
    const QString file = txtFile->text().trimmed();
    if (file.isEmpty()) {
        showResult(false, QStringLiteral("Choose a file to write."));
        txtFile->setFocus();
        return;
    }
    if (isHistoryFile(file, databasePath_)) {
        showResult(false, QStringLiteral("%1 is the history database itself: choose another "
                                         "file.")
                              .arg(QDir::toNativeSeparators(file)));
        txtFile->setFocus();
        return;
    }
    // Only a regular file can be lost by being replaced: a pipe or a device is
    // written where it is.
    if (QFileInfo(file).isFile() && file != mayReplace_ && !confirmReplace(file)) {
        showResult(false, QStringLiteral("Nothing was written; %1 is as it was.")
                              .arg(QDir::toNativeSeparators(file)));
        txtFile->setFocus();
        return;
    }
    const Reception reception =
        chkSimulated->isChecked() ? Reception::Simulated : Reception::Received;
    const Stations stations =
        reception == Reception::Received && chkNetwork->isChecked() ? Stations::All : Stations::Own;
    cancel_ = false;
    cmdExport->setEnabled(false);
    lblResult->setStyleSheet(QString());
    lblResult->setText(QStringLiteral("Exporting..."));
    auto result = std::make_shared<ExportResult>();
    const QString database = databasePath_;
    // A pipe that no program reads yet holds the export until one does, or
    // until the dialog closes.
    const auto waiting = [this, file] {
        QMetaObject::invokeMethod(this, [this, file] {
            lblResult->setText(QStringLiteral("Waiting for a program to read %1...")
                                   .arg(QDir::toNativeSeparators(file)));
        });
    };
    worker_.reset(QThread::create([=] {
        *result =
            exportHistoryCsv(database, from, to, reception, file, &cancel_, waiting, stations);
    }));
    connect(worker_.get(), &QThread::finished, this, [this, result, file] {
        worker_->wait();
        worker_.reset();
        cmdExport->setEnabled(true);
        // The file now holds this dialog's own export: another export replaces
        // it without asking again.
        if (result->ok) {
            mayReplace_ = file;
            showResult(true, QStringLiteral("Wrote %1 reports to %2.")
                                 .arg(QLocale::c().toString(qlonglong(result->reports)),
                                      QDir::toNativeSeparators(file)));
        } else {
            showResult(false, result->error);
        }
    });
    worker_->start();
}

bool ExportHistoryDialog::confirmReplace(const QString& file) {
    QMessageBox box(QMessageBox::Question, windowTitle(),
                    QStringLiteral("%1 already exists.\nReplace it with the export?")
                        .arg(QDir::toNativeSeparators(file)),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void ExportHistoryDialog::showResult(bool ok, const QString& text) {
    lblResult->setStyleSheet(ok ? QString() : QStringLiteral("color: #b00000;"));
    lblResult->setText(text);
    emit finished(ok, text);
}

} // namespace beacons
