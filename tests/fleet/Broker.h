#pragma once

#include "TestFiles.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

// Debian's mosquitto on 127.0.0.1 and a free port, in a folder of its own:
// anonymous, with a password file, or with TLS from a certificate authority
// that the fixture makes with openssl. Stopped with the object; it can be
// stopped and started again on the same port.
class Broker
{
public:
    enum class Kind
    {
        Anonymous,
        Password, // user "screen", password "secret"
        Tls       // certificate for localhost, signed by caFile()
    };

    explicit Broker(Kind kind) : m_kind(kind)
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
        probe.close();
        // Run as root, mosquitto would become the user "mosquitto", who cannot
        // read the test's files.
        QByteArray config = "listener " + QByteArray::number(m_port) +
                            " 127.0.0.1\npersistence false\nuser " +
                            QByteArray(getpwuid(getuid())->pw_name) + "\n";
        if (kind == Kind::Password) {
            run(QStringLiteral("mosquitto_passwd"),
                {QStringLiteral("-c"), QStringLiteral("-b"), file(QStringLiteral("passwd")),
                 QStringLiteral("screen"), QStringLiteral("secret")});
            config += "allow_anonymous false\npassword_file " + file("passwd").toUtf8() + "\n";
        } else {
            config += "allow_anonymous true\n";
        }
        if (kind == Kind::Tls) {
            makeCertificates();
            config += "cafile " + caFile().toUtf8() + "\ncertfile " + file("server.pem").toUtf8() +
                      "\nkeyfile " + file("server.key").toUtf8() + "\n";
        }
        writeTestFile(file(QStringLiteral("mosquitto.conf")), config);
        start();
    }
    ~Broker() { stop(); }

    int port() const { return m_port; }
    QString caFile() const { return file(QStringLiteral("ca.pem")); }
    // What Lantora's Broker= says.
    QString url() const
    {
        return (m_kind == Kind::Tls ? QStringLiteral("mqtts://localhost:")
                                    : QStringLiteral("mqtt://127.0.0.1:")) +
               QString::number(m_port);
    }
    // The options that mosquitto_sub and mosquitto_pub need to reach it.
    QStringList clientOptions() const
    {
        QStringList options{QStringLiteral("-p"), QString::number(m_port)};
        if (m_kind == Kind::Tls)
            options << QStringLiteral("-h") << QStringLiteral("localhost")
                    << QStringLiteral("--cafile") << caFile();
        else
            options << QStringLiteral("-h") << QStringLiteral("127.0.0.1");
        if (m_kind == Kind::Password)
            options << QStringLiteral("-u") << QStringLiteral("screen") << QStringLiteral("-P")
                    << QStringLiteral("secret");
        return options;
    }

    void start()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("mosquitto"),
                        {QStringLiteral("-c"), file(QStringLiteral("mosquitto.conf"))});
        QVERIFY2(m_process.waitForStarted(), "mosquitto (Debian package mosquitto) is needed");
        // Up once it takes connections.
        QTRY_VERIFY_WITH_TIMEOUT(accepts(), 5000);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Publishes one message, as a person at the broker would.
    void publish(const QString &topic, const QByteArray &payload) const
    {
        QStringList arguments = clientOptions();
        arguments << QStringLiteral("-t") << topic << QStringLiteral("-m")
                  << QString::fromUtf8(payload);
        run(QStringLiteral("mosquitto_pub"), arguments);
    }

    // The retained messages under `filter` as "topic payload" lines.
    QList<QByteArray> retained(const QString &filter) const
    {
        QStringList arguments = clientOptions();
        // --retained-only stops at the first live message; -W ends the wait.
        arguments << QStringLiteral("-v") << QStringLiteral("--retained-only")
                  << QStringLiteral("-W") << QStringLiteral("1") << QStringLiteral("-t") << filter;
        QProcess sub;
        sub.start(QStringLiteral("mosquitto_sub"), arguments);
        sub.waitForFinished(5000);
        return sub.readAllStandardOutput().split('\n');
    }

private:
    QString file(const QString &name) const { return m_folder.filePath(name); }

    bool accepts() const
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        return socket.waitForConnected(200);
    }

    static void run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        QVERIFY2(process.waitForFinished(10000) && process.exitCode() == 0,
                 qPrintable(program + QStringLiteral(" failed: ") +
                            QString::fromLocal8Bit(process.readAllStandardError())));
    }

    void makeCertificates() const
    {
        const auto openssl = [](const QStringList &arguments) {
            run(QStringLiteral("openssl"), arguments);
        };
        openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                 "/CN=Lantora test CA", "-keyout", file("ca.key"), "-out", caFile()});
        openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
                 file("server.key"), "-out", file("server.csr")});
        writeTestFile(file("server.ext"), "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
        openssl({"x509", "-req", "-in", file("server.csr"), "-CA", caFile(), "-CAkey",
                 file("ca.key"), "-CAcreateserial", "-days", "2", "-extfile", file("server.ext"),
                 "-out", file("server.pem")});
    }

    Kind m_kind;
    QTemporaryDir m_folder;
    int m_port = 0;
    QProcess m_process;
};

// Everything the broker says under a topic filter, as "topic payload" lines,
// from the moment it is made.
class Watcher
{
public:
    Watcher(const Broker &broker, const QString &filter)
    {
        QStringList arguments = broker.clientOptions();
        arguments << QStringLiteral("-v") << QStringLiteral("-t") << filter;
        m_process.start(QStringLiteral("mosquitto_sub"), arguments);
        QVERIFY2(m_process.waitForStarted(),
                 "mosquitto_sub (Debian package mosquitto-clients) is needed");
        // Subscribed once it hears what is published under its filter.
        if (filter.endsWith(u'#')) {
            const QString probe = filter.chopped(1) + QStringLiteral("watcher-ready");
            QTRY_VERIFY_WITH_TIMEOUT((broker.publish(probe, "?"), saw(probe, "?")), 5000);
        }
    }
    ~Watcher()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    // The lines so far.
    QList<QByteArray> lines()
    {
        m_buffer += m_process.readAllStandardOutput();
        QList<QByteArray> lines = m_buffer.split('\n');
        lines.removeLast();
        return lines;
    }
    qsizetype count(const QString &topic)
    {
        const QByteArray prefix = topic.toUtf8() + ' ';
        const QList<QByteArray> all = lines();
        return std::count_if(all.begin(), all.end(),
                             [&](const QByteArray &line) { return line.startsWith(prefix); });
    }
    // Whether a line on `topic` has come whose payload contains `text`.
    bool saw(const QString &topic, const QByteArray &text)
    {
        const QByteArray prefix = topic.toUtf8() + ' ';
        for (const QByteArray &line : lines()) {
            if (line.startsWith(prefix) && line.mid(prefix.size()).contains(text))
                return true;
        }
        return false;
    }

private:
    QProcess m_process;
    QByteArray m_buffer;
};
