#include <gtest/gtest.h>

#include <QCoreApplication>

// Qt SQL finds its drivers through the application object.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
