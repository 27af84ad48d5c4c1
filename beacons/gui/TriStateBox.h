#pragma once
// A check box with three values: 0 cleared, 1 ticked, 2 grey. Grey is only a
// start value: a user's click moves between cleared and ticked. Setting the
// value from the program raises valueClicked like a user's click would.

#include <QCheckBox>

namespace beacons {

class TriStateBox : public QCheckBox {
    Q_OBJECT
public:
    TriStateBox(const QString& caption, int startValue, QWidget* parent = nullptr);

    int value() const;
    // Changes the value; raises valueClicked when it changed.
    void setValue(int value);
    // Grey counts as enabled.
    bool enabled() const { return value() != 0; }

signals:
    void valueClicked();

protected:
    void nextCheckState() override;
};

} // namespace beacons
