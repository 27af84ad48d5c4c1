#include "TriStateBox.h"

namespace beacons {

TriStateBox::TriStateBox(const QString& caption, int startValue, QWidget* parent)
    : QCheckBox(caption, parent) {
    setTristate(true);
    setCheckState(startValue == 2 ? Qt::PartiallyChecked
                                  : (startValue == 1 ? Qt::Checked : Qt::Unchecked));
    connect(this, &QCheckBox::clicked, this, &TriStateBox::valueClicked);
}

int TriStateBox::value() const {
    switch (checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    default:
        return 0;
    }
}

void TriStateBox::setValue(int v) {
    const Qt::CheckState state =
        v == 2 ? Qt::PartiallyChecked : (v == 1 ? Qt::Checked : Qt::Unchecked);
    if (state == checkState())
        return;
    setCheckState(state);
    emit valueClicked();
}

void TriStateBox::nextCheckState() {
    setCheckState(checkState() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
}

} // namespace beacons
