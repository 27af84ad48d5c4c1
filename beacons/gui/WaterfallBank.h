#pragma once
// The 90 waterfalls, one per beacon and band: the boxes the band tabs show them
// in, the colours they are painted in (the built-in colour map or a palette
// file) and the painting of each new line from the spectrum component's current
// spectrum. The boxes belong to their band tabs; the bank only draws into them.

#include "BeaconTables.h"
#include "FFTdisplay.h"
#include "PictureBox.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <array>
#include <functional>

namespace beacons {

class Receiver;
class WinPSKX;

class WaterfallBank : public QObject {
    Q_OBJECT
public:
    using Boxes = std::array<PictureBox*, kWaterfallCount>;

    // boxes: indexed by waterfall number, filled by the band tabs before the first
    // drawing; they must outlive the bank.
    // dataFolder: where palette files are found.
    WaterfallBank(const Boxes& boxes, QString dataFolder, QObject* parent = nullptr);

    // The receiver whose spectrum is painted into band 0..4's waterfalls; it
    // may answer null (nothing is drawn).
    using ReceiverOfBand = std::function<const Receiver*(int band)>;
    void setReceivers(ReceiverOfBand receiverOf) { receiverOf_ = std::move(receiverOf); }
    // The spectrum display, whose palette follows the waterfalls'; may be null.
    void setDisplay(WinPSKX* display) { display_ = display; }

    // Paints the current spectrum of the receiver of its band as the newest
    // line of waterfall 0..89.
    void drawLine(int waterfall);
    // The audio source changed (another input, or the simulated receiver in
    // place of one): every waterfall of the bands given (bit k: band k) gets
    // the mark of it as its newest line, so that lines from the source before
    // are told apart from those after.
    void markSourceChange(unsigned bandMask = 0x1f);
    // Gives every box its full height (7125 twips) and a persistent image.
    void prepareBoxes();

    // Selects the palette by file name (e.g. "topo.pal", found in the data folder):
    // hands the file to the component and reads it into the colour table (an empty
    // name keeps the table and selects the built-in map). A file that cannot be
    // read or holds a fault is told through paletteFault.
    void loadPalette(const QString& fileName);
    // The palette file in use; empty: the built-in colour map.
    const QString& paletteFile() const { return paletteFile_; }
    const PaletteTable& paletteColors() const { return paletteColors_; }

    PictureBox* box(int waterfall) const { return boxes_[static_cast<size_t>(waterfall)]; }

    // The waterfalls outlive the program: their images are kept in a folder as
    // 00.png to 89.png (waterfall number, PNG of the box's image), each written
    // whole or not at all. saveImages writes them from copies taken now; with
    // inBackground the files are written on a worker thread and this returns at
    // once. waitForSaving blocks until a background save has finished.
    void saveImages(const QString& folder, bool inBackground = false);
    void waitForSaving();
    // Loads what saveImages kept; a file that is missing, damaged or of another
    // size leaves its waterfall empty. Returns how many were restored.
    int restoreImages(const QString& folder);

signals:
    // A line was painted into waterfall 0..89.
    void lineDrawn(int waterfall);
    // A palette file could not be read or holds a fault: one sentence naming the
    // file and the first faulty line.
    void paletteFault(const QString& message);

private:
    const Boxes& boxes_;
    ReceiverOfBand receiverOf_;
    WinPSKX* display_ = nullptr;
    QString dataFolder_;
    QString paletteFile_;
    PaletteTable paletteColors_;
    SpectrumArray spectrum_{}; // bins of the line being drawn
    QThreadPool saver_;        // one thread: saves never overlap
};

} // namespace beacons
