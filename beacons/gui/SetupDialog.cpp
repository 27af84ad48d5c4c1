#include "SetupDialog.h"

#include "Twips.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QVBoxLayout>

namespace beacons {

SetupDialog::SetupDialog(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::MSWindowsFixedSizeDialogHint) {
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    menuBar_ = new QMenuBar(this);
    exitAction_ = menuBar_->addAction(tr("E&xit"));
    connect(exitAction_, &QAction::triggered, this, &QWidget::hide);
    // Escape does what "E&xit" does, whichever control has the focus, as in any dialog.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, exitAction_, &QAction::trigger);
}

void SetupDialog::closeAndDiscard() {
    if (discarded_)
        return;
    discarded_ = true;
    saveSettings();
    hide();
    emit discarded();
}

QWidget* SetupDialog::makeBody(int frameWidthTwips, int frameHeightTwips) {
    const int menuHeight = menuBar_->sizeHint().height();
    auto* body = new QWidget(this);
    body->move(0, menuHeight);
    const int width = px(frameWidthTwips + 360);
    const int height = px(frameHeightTwips + 720);
    body->resize(width, height - menuHeight);
    menuBar_->setGeometry(0, 0, width, menuHeight);
    setFixedSize(width, height);
    return body;
}

void SetupDialog::closeEvent(QCloseEvent* event) {
    closeAndDiscard();
    event->accept();
}

} // namespace beacons
