#include "ModalAnswer.h"
#include "platform/AppError.h"
#include "ui/ShutdownSequence.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

// Every way out takes the same steps in the same order, once: the cleanup, the
// settings (or the question their failure asks at a close), "quit", the end.
class TestShutdownSequence : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void stepsInOrderOnce_data();
    void stepsInOrderOnce();
};

void TestShutdownSequence::cleanup()
{
    // An end told the event loops to quit, which every later modal box would
    // obey at once; the application's own loop takes that back.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

void TestShutdownSequence::stepsInOrderOnce_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("writeFails");
    // What happens once the question is open: the answer, or the session's end.
    QTest::addColumn<QString>("whenAsked");
    QTest::addColumn<bool>("sessionEndsDuringCleanup");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("ends");
    const QStringList all{"cleanup", "write", "quit"};
    QTest::newRow("close") << "close" << false << "" << false << all << true;
    QTest::newRow("close, write fails, No")
        << "close" << true << "No" << false << QStringList{"cleanup", "write", "asked"} << false;
    QTest::newRow("close, write fails, Yes")
        << "close" << true << "Yes" << false << QStringList{"cleanup", "write", "asked", "quit"}
        << true;
    QTest::newRow("session end") << "session end" << false << "" << false << all << true;
    QTest::newRow("session end, write fails: nothing asked")
        << "session end" << true << "" << false << all << true;
    QTest::newRow("session end while the close cleans up")
        << "close" << false << "" << true << all << true;
    QTest::newRow("session end while the close asks")
        << "close" << true << "session end" << false
        << QStringList{"cleanup", "write", "asked", "quit"} << true;
    QTest::newRow("session end query: the cleanup alone")
        << "query" << false << "" << false << QStringList{"cleanup"} << false;
}

void TestShutdownSequence::stepsInOrderOnce()
{
    QFETCH(QString, way);
    QFETCH(bool, writeFails);
    QFETCH(QString, whenAsked);
    QFETCH(bool, sessionEndsDuringCleanup);
    QFETCH(QStringList, steps);
    QFETCH(bool, ends);
    bool showEnded = false;
    QStringList done;
    bool closingThroughout = true;
    ShutdownSequence *sequence = nullptr;
    ShutdownSequence::Steps fakeSteps;
    fakeSteps.endShow = [&] { showEnded = true; };
    fakeSteps.finishCleanup = [&] {
        done << "cleanup";
        closingThroughout = closingThroughout && sequence->isClosing();
        if (sessionEndsDuringCleanup)
            sequence->endSession();
    };
    fakeSteps.writeSettings = [&] {
        done << "write";
        closingThroughout = closingThroughout && sequence->isClosing();
        if (writeFails)
            throw AppError(QStringLiteral("/settings/lantora.ini に書き込めません"));
    };
    fakeSteps.logQuit = [&] { done << "quit"; };
    ShutdownSequence shutdown(fakeSteps);
    sequence = &shutdown;
    QObject context;
    whenModalOpens(&context, [&](QWidget *dialog) {
        done << "asked";
        if (whenAsked == QLatin1String("session end"))
            shutdown.endSession();
        else
            qobject_cast<QMessageBox *>(dialog)
                ->button(whenAsked == QLatin1String("Yes") ? QMessageBox::Yes : QMessageBox::No)
                ->click();
    });

    if (way == QLatin1String("close"))
        QCOMPARE(shutdown.close(), ends);
    else if (way == QLatin1String("session end"))
        shutdown.endSession();
    else
        shutdown.querySessionEnd();

    QCOMPARE(done, steps);
    QCOMPARE(showEnded, ends);
    QCOMPARE(shutdown.isEnding(), ends);
    QCOMPARE(closingThroughout, way != QLatin1String("query"));
    // A close that does not end leaves nothing behind: a later one starts anew.
    QCOMPARE(shutdown.isClosing(), ends);
}

QTEST_MAIN(TestShutdownSequence)
#include "tst_shutdown_sequence.moc"
