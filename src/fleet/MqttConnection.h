#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

class QSocketNotifier;
struct mosquitto;

// One session with an MQTT broker, kept up for as long as the object lives:
// libmosquitto's client driven by this thread's event loop (its socket watched
// by notifiers, its keep-alive by a timer), so nothing here ever waits for the
// network. A session that fails or is lost is tried again, each time a little
// later, up to MaxRetryDelay.
class MqttConnection : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds FirstRetryDelay{1};
    static constexpr std::chrono::seconds MaxRetryDelay{30};

    struct Options
    {
        QString host;
        int port = 1883;
        // TLS, the broker's certificate checked against caFile and the host name.
        bool tls = false;
        QString caFile;
        QString user;
        QByteArray password;
        QString clientId;
        // What the broker publishes (retained) when it loses us without a goodbye.
        QString willTopic;
        QByteArray willPayload;
        std::chrono::seconds keepAlive{60};
    };

    explicit MqttConnection(Options options, QObject *parent = nullptr);
    ~MqttConnection() override;

    // Starts the first attempt.
    void open();
    bool isConnected() const { return m_connected; }

    // At QoS 1; dropped while no session is up (whoever publishes publishes
    // again on connected()).
    void publish(const QString &topic, const QByteArray &payload, bool retain);
    // For this session only: subscribe again on connected().
    void subscribe(const QString &topic);

Q_SIGNALS:
    void connected();
    void disconnected();
    // An attempt failed or the session was lost, and why; another attempt follows.
    void failed(const QString &reason);
    void messageReceived(const QString &topic, const QByteArray &payload);

private:
    void attempt();
    void startSession();
    void watchSocket();
    // After every call into libmosquitto: a failure ends the session.
    void follow(int result);
    void lose(const QString &reason);
    void retryLater();
    void updateWriteInterest();

    static void onConnect(mosquitto *client, void *self, int result);
    static void onMessage(mosquitto *client, void *self, const struct mosquitto_message *message);

    Options m_options;
    mosquitto *m_client = nullptr;
    QSocketNotifier *m_readable = nullptr;
    QSocketNotifier *m_writable = nullptr;
    QTimer m_keepAlive;
    QTimer m_retry;
    std::chrono::seconds m_retryDelay = FirstRetryDelay;
    bool m_connected = false;
    // Why the broker refused the session, for the failure that follows.
    QString m_refusal;
};
