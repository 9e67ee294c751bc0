/*
 * Checks the activation-token helpers against the process environment. Each test first clears
 * XDG_ACTIVATION_TOKEN (and DESKTOP_STARTUP_ID), then sets what its data row names, calls the
 * helper and reads the environment back. The first pair expects the Wayland token to win over the
 * X11 startup id, and expects both variables to be gone once the token is forgotten. The second
 * pair expects activateWithToken to run its callback exactly once with the token visible, and to
 * leave none behind.
 */
#include "platform/Activation.h"

#include <QTest>

// The desktop's activation tokens: the one this start was given goes to the
// running instance, and a token is in our environment only while the window
// is being activated, so launched programs never inherit one.
class TestActivation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startupTokenIsSentThenForgotten_data();
    void startupTokenIsSentThenForgotten();
    void tokenIsThereOnlyWhileActivating_data();
    void tokenIsThereOnlyWhileActivating();
};

void TestActivation::startupTokenIsSentThenForgotten_data()
{
    QTest::addColumn<QByteArray>("waylandToken");
    QTest::addColumn<QByteArray>("startupId");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("Wayland") << QByteArray("wl-1") << QByteArray() << QByteArray("wl-1");
    QTest::newRow("X11") << QByteArray() << QByteArray("x11-1") << QByteArray("x11-1");
    QTest::newRow("both: Wayland's")
        << QByteArray("wl-1") << QByteArray("x11-1") << QByteArray("wl-1");
    QTest::newRow("none") << QByteArray() << QByteArray() << QByteArray();
}

void TestActivation::startupTokenIsSentThenForgotten()
{
    QFETCH(QByteArray, waylandToken);
    QFETCH(QByteArray, startupId);
    QFETCH(QByteArray, sent);
    // Both variables are cleared first, so a value from the runner's own desktop or from an
    // earlier row cannot leak into this row.
    qunsetenv("XDG_ACTIVATION_TOKEN");
    qunsetenv("DESKTOP_STARTUP_ID");
    if (!waylandToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", waylandToken);
    if (!startupId.isEmpty())
        qputenv("DESKTOP_STARTUP_ID", startupId);

    QCOMPARE(startupActivationToken(), sent);

    forgetStartupActivationToken();
    QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
    QVERIFY(!qEnvironmentVariableIsSet("DESKTOP_STARTUP_ID"));
    // With both variables gone, the token reads back empty, just as in the "none" row.
    QVERIFY(startupActivationToken().isEmpty());
}

void TestActivation::tokenIsThereOnlyWhileActivating_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::newRow("token sent") << QByteArray("wl-2");
    QTest::newRow("none sent") << QByteArray();
}

void TestActivation::tokenIsThereOnlyWhileActivating()
{
    QFETCH(QByteArray, token);
    qunsetenv("XDG_ACTIVATION_TOKEN");
    int activations = 0;
    QByteArray seen;
    activateWithToken(token, [&] {
        ++activations;
        seen = qgetenv("XDG_ACTIVATION_TOKEN");
    });
    QCOMPARE(activations, 1);
    QCOMPARE(seen, token);
    QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
}

QTEST_GUILESS_MAIN(TestActivation)
#include "tst_activation.moc"
