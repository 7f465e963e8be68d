// gtest entry that owns the Qt application object for the whole run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <memory>

#ifdef VANTREL_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    // Listing happens at discovery time, where no display may exist; creating
    // the application object then would abort the discovery.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
#ifdef VANTREL_TEST_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
#endif
    auto app = std::make_unique<TestApplication>(argc, argv);
    return RUN_ALL_TESTS();
}
