#pragma once
// Base of the setup dialogs (radio, station). A setup dialog is created on first
// use: its constructor restores the stored settings. Its "E&xit" menu entry (and
// Escape) only hides it; closing its window (close box, or the main window at
// program end) runs its save step and discards it, so the next use creates it
// afresh.

#include <QMenuBar>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace beacons {

class SetupDialog : public QWidget {
    Q_OBJECT
public:
    explicit SetupDialog(QWidget* owner = nullptr);

    // Runs the save step and discards the dialog, shown or hidden.
    void closeAndDiscard();

signals:
    // Emitted once, after the save step, when the dialog is being discarded.
    void discarded();

protected:
    // Stores the dialog's values and releases what it holds (ports).
    virtual void saveSettings() = 0;
    // The dialog's menu bar with its "E&xit" entry, which hides the window.
    QMenuBar* menuBar() const { return menuBar_; }
    QAction* exitAction() const { return exitAction_; }
    void closeEvent(QCloseEvent* event) override;
    // Sizes the window to its outer frame (width and height in twips) plus 360
    // twips in width and 720 in height, puts the menu bar on top and returns the
    // area below it, in which the frame is placed.
    QWidget* makeBody(int frameWidthTwips, int frameHeightTwips);

private:
    QMenuBar* menuBar_;
    QAction* exitAction_;
    bool discarded_ = false;
};

// Holds one setup dialog that is created on first use and forgotten when the
// dialog discards itself.
template <class Dialog> class DialogOnFirstUse {
public:
    using Factory = std::function<Dialog*()>;
    explicit DialogOnFirstUse(Factory factory) : factory_(std::move(factory)) {}
    ~DialogOnFirstUse() { delete dialog_.data(); }

    // The dialog, created (hidden, settings restored) if it does not exist.
    Dialog* get() {
        if (!dialog_) {
            Dialog* created = factory_();
            dialog_ = created;
            QObject::connect(created, &SetupDialog::discarded, created, [this, created] {
                if (dialog_ == created)
                    dialog_.clear();
                created->deleteLater();
            });
        }
        return dialog_.data();
    }
    bool exists() const { return !dialog_.isNull(); }
    // The dialog if it exists, without creating it.
    Dialog* peek() const { return dialog_.data(); }
    // Closes the dialog (save step), creating it first when it does not exist.
    void close() { get()->closeAndDiscard(); }

private:
    Factory factory_;
    QPointer<Dialog> dialog_;
};

} // namespace beacons
