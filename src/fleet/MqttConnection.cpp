#include "fleet/MqttConnection.h"

#include "platform/Inheritance.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
// Keeps libmosquitto's global state for as long as any connection lives.
class Library
{
public:
    Library() { mosquitto_lib_init(); }
    ~Library() { mosquitto_lib_cleanup(); }
};

void useLibrary()
{
    static const Library library;
}

QString errorText(int result)
{
    if (result == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(result));
}
} // namespace

MqttConnection::MqttConnection(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
    useLibrary();
    m_client = mosquitto_new(m_options.clientId.toUtf8().constData(), true, this);
    mosquitto_int_option(m_client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(m_client, &MqttConnection::onConnect);
    mosquitto_message_callback_set(m_client, &MqttConnection::onMessage);
    if (!m_options.user.isEmpty())
        mosquitto_username_pw_set(m_client, m_options.user.toUtf8().constData(),
                                  m_options.password.isEmpty() ? nullptr
                                                               : m_options.password.constData());
    if (!m_options.willTopic.isEmpty())
        mosquitto_will_set(m_client, m_options.willTopic.toUtf8().constData(),
                           int(m_options.willPayload.size()), m_options.willPayload.constData(), 1,
                           true);
    m_keepAlive.setInterval(1000);
    connect(&m_keepAlive, &QTimer::timeout, this,
            [this] { follow(mosquitto_loop_misc(m_client)); });
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &MqttConnection::attempt);
}

MqttConnection::~MqttConnection()
{
    // A goodbye, so that the broker does not publish the will.
    if (m_connected) {
        mosquitto_disconnect(m_client);
        mosquitto_loop_write(m_client, 1);
    }
    mosquitto_destroy(m_client);
}

void MqttConnection::open()
{
    attempt();
}

void MqttConnection::attempt()
{
    m_refusal.clear();
    // libmosquitto looks the name up itself, waiting on this thread: it is
    // given only names that Qt has looked up first, off this thread, so that a
    // name that does not resolve (no network yet) never holds the window.
    if (!QHostAddress(m_options.host).isNull()) {
        startSession();
        return;
    }
    // An answer that comes after we have gone goes nowhere: this is its context.
    QHostInfo::lookupHost(m_options.host, this, [this](const QHostInfo &info) {
        if (info.error() != QHostInfo::NoError) {
            Q_EMIT failed(
                QStringLiteral("%1 cannot be found: %2").arg(m_options.host, info.errorString()));
            retryLater();
            return;
        }
        startSession();
    });
}

void MqttConnection::startSession()
{
    if (m_options.tls) {
        const int result = mosquitto_tls_set(m_client, m_options.caFile.toLocal8Bit().constData(),
                                             nullptr, nullptr, nullptr, nullptr);
        if (result != MOSQ_ERR_SUCCESS) {
            Q_EMIT failed(QStringLiteral("the certificate authority %1 cannot be used: %2")
                              .arg(m_options.caFile, errorText(result)));
            retryLater();
            return;
        }
    }
    const int result = mosquitto_connect_async(m_client, m_options.host.toUtf8().constData(),
                                               m_options.port, int(m_options.keepAlive.count()));
    if (result != MOSQ_ERR_SUCCESS || mosquitto_socket(m_client) < 0) {
        Q_EMIT failed(errorText(result));
        retryLater();
        return;
    }
    watchSocket();
}

void MqttConnection::watchSocket()
{
    const int socket = mosquitto_socket(m_client);
    // Else a program launched meanwhile holds the session open after we die,
    // and the broker says nothing of it until the keep-alive runs out.
    keepFromLaunchedPrograms(socket);
    m_readable = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(m_readable, &QSocketNotifier::activated, this,
            [this] { follow(mosquitto_loop_read(m_client, 1)); });
    m_writable = new QSocketNotifier(socket, QSocketNotifier::Write, this);
    connect(m_writable, &QSocketNotifier::activated, this,
            [this] { follow(mosquitto_loop_write(m_client, 1)); });
    m_keepAlive.start();
    updateWriteInterest();
}

void MqttConnection::follow(int result)
{
    if (result == MOSQ_ERR_SUCCESS && mosquitto_socket(m_client) >= 0) {
        updateWriteInterest();
        return;
    }
    lose(m_refusal.isEmpty() ? errorText(result) : m_refusal);
}

void MqttConnection::updateWriteInterest()
{
    if (m_writable)
        m_writable->setEnabled(mosquitto_want_write(m_client));
}

void MqttConnection::lose(const QString &reason)
{
    // libmosquitto has closed the socket: the notifiers go before its number
    // is given out again.
    for (QSocketNotifier *notifier : {m_readable, m_writable}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    m_readable = m_writable = nullptr;
    m_keepAlive.stop();
    const bool wasConnected = m_connected;
    m_connected = false;
    if (wasConnected) {
        m_retryDelay = FirstRetryDelay;
        Q_EMIT disconnected();
    }
    Q_EMIT failed(reason);
    retryLater();
}

void MqttConnection::retryLater()
{
    m_retry.start(m_retryDelay);
    m_retryDelay = std::min(m_retryDelay * 2, MaxRetryDelay);
}

void MqttConnection::publish(const QString &topic, const QByteArray &payload, bool retain)
{
    if (!m_connected)
        return;
    follow(mosquitto_publish(m_client, nullptr, topic.toUtf8().constData(), int(payload.size()),
                             payload.constData(), 1, retain));
}

void MqttConnection::subscribe(const QString &topic)
{
    if (!m_connected)
        return;
    follow(mosquitto_subscribe(m_client, nullptr, topic.toUtf8().constData(), 1));
}

void MqttConnection::onConnect(mosquitto *, void *self, int result)
{
    auto *connection = static_cast<MqttConnection *>(self);
    if (result != 0) {
        // The broker closes the session next; the failure then says why.
        connection->m_refusal = QString::fromUtf8(mosquitto_connack_string(result));
        return;
    }
    connection->m_connected = true;
    connection->m_retryDelay = FirstRetryDelay;
    // Out of libmosquitto's callback: what connected() publishes is sent at once.
    QMetaObject::invokeMethod(connection, &MqttConnection::connected, Qt::QueuedConnection);
}

void MqttConnection::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *connection = static_cast<MqttConnection *>(self);
    const QString topic = QString::fromUtf8(message->topic);
    const QByteArray payload(static_cast<const char *>(message->payload), message->payloadlen);
    QMetaObject::invokeMethod(
        connection,
        [connection, topic, payload] { Q_EMIT connection->messageReceived(topic, payload); },
        Qt::QueuedConnection);
}
