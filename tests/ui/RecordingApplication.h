#pragma once

#include "app/LantoraApplication.h"

#include <QStringList>

#include <functional>

// The program's application object, with the default error box replaced by a
// record of what it would have shown.
class RecordingApplication : public LantoraApplication
{
public:
    using LantoraApplication::LantoraApplication;

    static RecordingApplication *instance()
    {
        return static_cast<RecordingApplication *>(QCoreApplication::instance());
    }

    QStringList errors;
    // Runs while an error is reported, as the error box would be on the screen.
    std::function<void()> whileReporting;

    void reportError(const QString &message) override
    {
        errors << message;
        if (whileReporting)
            whileReporting();
    }
};

// A test main on the program's application object.
#define LANTORA_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        RecordingApplication app(argc, argv);                                                      \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
