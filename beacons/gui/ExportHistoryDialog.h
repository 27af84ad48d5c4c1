#pragma once
// "Export History...": writes a chosen range of the history as CSV
// (HistoryCsv.h). The user picks the range (a preset or typed UTC times), the
// reception (received, or the simulated receiver's reports instead) and the
// file; the export runs beside the user interface and its result is shown in
// the dialog. The dialog opens the database only for the export itself.
// An existing file is replaced only when the user says so (in the file
// dialog, or when Export asks), and never with the history itself.

#include "Clock.h"
#include "HistoryStore.h"

#include <QDialog>
#include <QThread>
#include <atomic>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace beacons {

class ExportHistoryDialog : public QDialog {
    Q_OBJECT
public:
    // databasePath: the history file; clock: the program's clock, for the presets.
    ExportHistoryDialog(QString databasePath, const Clock& clock, QWidget* parent = nullptr);
    // Cancels an export in progress (which then leaves no file) and waits for it.
    ~ExportHistoryDialog() override;

    bool isExporting() const { return worker_ != nullptr; }

    // The range's presets, in the order of cmbRange.
    enum Preset { Last24Hours, Last7Days, Everything, ChosenTimes };

    QComboBox* cmbRange;
    QLineEdit* txtFrom; // UTC, e.g. 2026-01-01T12:00Z; empty: from the first report
    QLineEdit* txtTo;   // UTC; empty: up to the last report
    QCheckBox* chkSimulated;
    QCheckBox* chkNetwork; // other stations' reports as well (received reports only)
    QLineEdit* txtFile;
    QPushButton* cmdBrowse;
    QPushButton* cmdExport;
    QPushButton* cmdClose;
    QLabel* lblResult;

    // Starts the export of what the controls say (the Export button).
    void startExport();
    // Starts from what a view of the history shows: its reception, and its span
    // of time ending now (seconds; 24 hours and 7 days are the presets, any
    // other span becomes chosen times from now less the span).
    void startFrom(Reception reception, int64_t spanSeconds);

signals:
    // The export ended: ok, and the text shown to the user.
    void finished(bool ok, const QString& text);

private:
    void applyPreset(int preset);
    void showResult(bool ok, const QString& text);
    // Asks whether the existing file may be replaced; true for yes.
    bool confirmReplace(const QString& file);

    QString databasePath_;
    const Clock& clock_;
    std::unique_ptr<QThread> worker_;
    std::atomic<bool> cancel_{false};
    bool applyingPreset_ = false;
    // A file the user already agreed to replace (chosen in the file dialog,
    // or written by this dialog); empty: none.
    QString mayReplace_;
};

} // namespace beacons
