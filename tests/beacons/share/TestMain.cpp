// The sharing tests need an application object for the signals the publisher
// and subscriber send across threads, and for Qt SQL's driver plugins.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
