#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // ctest's discovery at build time only lists the tests: no application, so that a
    // build prints nothing about the display or the runtime folder.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // Widget tests never need a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
