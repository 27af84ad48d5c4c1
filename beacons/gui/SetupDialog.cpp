#include "SetupDialog.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace beacons {

SetupDialog::SetupDialog(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::MSWindowsFixedSizeDialogHint) {
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    menuBar_ = new QMenuBar(this);
    exitAction_ = menuBar_->addAction(tr("E&xit"));
    connect(exitAction_, &QAction::triggered, this, &QWidget::hide);
}

void SetupDialog::closeAndDiscard() {
    if (discarded_)
        return;
    discarded_ = true;
    saveSettings();
    hide();
    emit discarded();
}

void SetupDialog::closeEvent(QCloseEvent* event) {
    closeAndDiscard();
    event->accept();
}

} // namespace beacons
