/*
 * Turns the [Fleet] settings into broker connection options, checking each in turn. It checks the
 * broker URL, the machine name as a topic level, and the certificate authority file that TLS
 * needs, then reads the password file. The first failed check stops the process and leaves its
 * reason in *problem. machineName supplies the name used both in the check and in the client id.
 */
#include "fleet/BrokerOptions.h"

#include "platform/RegularFile.h"

#include <QFile>
#include <QSysInfo>
#include <QUrl>

namespace {
// Only the owner may read it, as ssh asks of a private key.
std::optional<QByteArray> readPassword(const QString &path, QString *problem)
{
    QFile file;
    QString reason;
    if (!openRegularFile(file, path, QIODevice::ReadOnly, &reason)) {
        *problem = QStringLiteral("the password file %1 cannot be read: %2").arg(path, reason);
        return std::nullopt;
    }
    constexpr QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // Any group or other permission bit rejects the file, even write or execute alone.
    if (file.permissions() & others) {
        *problem = QStringLiteral("the password file %1 may be read by others; "
                                  "make it readable by its owner alone (chmod 600)")
                       .arg(path);
        return std::nullopt;
    }
    // The first line, without its line end.
    QByteArray password = file.readLine(4096);
    while (password.endsWith('\n') || password.endsWith('\r'))
        password.chop(1);
    return password;
}
} // namespace

QString machineName(const FleetSettings &settings)
{
    return settings.name.isEmpty() ? QSysInfo::machineHostName() : settings.name;
}

std::optional<MqttConnection::Options> brokerOptions(const FleetSettings &settings,
                                                     QString *problem)
{
    const QUrl url(settings.broker, QUrl::StrictMode);
    const bool tls = url.scheme() == QLatin1String("mqtts");
    if (!url.isValid() || (!tls && url.scheme() != QLatin1String("mqtt")) || url.host().isEmpty() ||
        !(url.path().isEmpty() || url.path() == QLatin1String("/"))) {
        *problem = QStringLiteral("Broker=%1 is not mqtt://host:port or mqtts://host:port")
                       .arg(settings.broker);
        return std::nullopt;
    }
    const QString name = machineName(settings);
    // "/" separates topic levels, and "+" and "#" are MQTT wildcards, so a name holding any of
    // them would break the topics built from it.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'+') || name.contains(u'#')) {
        *problem = QStringLiteral("Name=%1 cannot be a topic level (no /, + or #)").arg(name);
        return std::nullopt;
    }
    if (tls && settings.caFile.isEmpty()) {
        *problem = QStringLiteral("mqtts needs CAFile=, the authority that signed the "
                                  "broker's certificate");
        return std::nullopt;
    }
    MqttConnection::Options options;
    options.host = url.host();
    options.port = url.port(tls ? 8883 : 1883);
    options.tls = tls;
    options.caFile = settings.caFile;
    options.user = settings.user;
    if (!settings.passwordFile.isEmpty()) {
        const std::optional<QByteArray> password = readPassword(settings.passwordFile, problem);
        if (!password)
            return std::nullopt;
        options.password = *password;
    }
    // The client id is built from the name, for example "lantora-stage1" for the name "stage1".
    options.clientId = QStringLiteral("lantora-") + name;
    options.keepAlive = settings.keepAlive;
    return options;
}
