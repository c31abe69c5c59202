#include <gtest/gtest.h>

#include <QCoreApplication>

// Qt SQL finds its drivers through the application's plugin paths.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
