// The main of every test executable: a QApplication on the offscreen
// platform (widgets need one; plain tests do not mind it), then GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every test run is a test run, however it was started: nothing may
    // touch the user's crontab or other real installation state.
    if (qEnvironmentVariableIsEmpty("ORVEL_TEST"))
        qputenv("ORVEL_TEST", "1");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
