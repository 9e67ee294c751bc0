#include "platform/ProcessIdentity.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

// The start time that tells a process from a later one with the same pid.
class TestProcessIdentity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startTimeNamesOneProcess();
};

void TestProcessIdentity::startTimeNamesOneProcess()
{
    const qint64 self = QCoreApplication::applicationPid();
    const std::optional<quint64> ours = processStartTime(self);
    QVERIFY(ours);
    QCOMPARE(processStartTime(self), ours);
    QVERIFY(!bootIdentity().isEmpty());
    QCOMPARE(bootIdentity(), bootIdentity());

    // A later process: a later start, while it runs; nothing once it has gone.
    QTest::qWait(50);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-functions")});
    QVERIFY(child.waitForStarted());
    const qint64 pid = child.processId();
    const std::optional<quint64> childs = processStartTime(pid);
    QVERIFY(child.waitForFinished());
    if (childs) // it may have ended before the look
        QVERIFY(*childs > *ours);
    QCOMPARE(processStartTime(pid), std::nullopt);
}

QTEST_GUILESS_MAIN(TestProcessIdentity)
#include "tst_process_identity.moc"
