/*
 * Keeps a small JSON file with the broker, machine name, user, password file and CA file last
 * used. save() writes it only when its bytes would change. load() reads it back and rejects a
 * record that lacks a broker or a name. remove() deletes it.
 */
#include "fleet/FleetRecord.h"

#include "fleet/BrokerOptions.h"
#include "platform/SystemFolders.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {
// No password: only where to find it.
QByteArray encode(const FleetSettings &settings)
{
    const QJsonObject object{
        {QStringLiteral("broker"), settings.broker},
        {QStringLiteral("name"), machineName(settings)},
        {QStringLiteral("user"), settings.user},
        {QStringLiteral("password_file"), settings.passwordFile},
        {QStringLiteral("ca_file"), settings.caFile},
    };
    return QJsonDocument(object).toJson();
}
} // namespace

namespace FleetRecord {
QString defaultPath()
{
    return QDir(userStateFolder()).filePath(QStringLiteral("Pelmora/Lantora/fleet.json"));
}

std::optional<FleetSettings> load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most 64 KiB are read. Unparsable or non-object JSON yields an empty object, so the empty
    // broker check below turns it into nullopt.
    const QJsonObject object = QJsonDocument::fromJson(file.read(64 * 1024)).object();
    FleetSettings settings;
    settings.broker = object.value(QStringLiteral("broker")).toString();
    settings.name = object.value(QStringLiteral("name")).toString();
    settings.user = object.value(QStringLiteral("user")).toString();
    settings.passwordFile = object.value(QStringLiteral("password_file")).toString();
    settings.caFile = object.value(QStringLiteral("ca_file")).toString();
    if (settings.broker.isEmpty() || settings.name.isEmpty())
        return std::nullopt;
    return settings;
}

void save(const QString &path, const FleetSettings &settings)
{
    const QByteArray content = encode(settings);
    QFile current(path);
    // Comparing against the exact bytes encode() would write keeps an unchanged record from being
    // rewritten on every start.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == content)
        return;
    QDir().mkpath(QFileInfo(path).path());
    // QSaveFile writes to a temporary file and commit() replaces the record whole, so a reader
    // never sees half of it.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(content);
        file.commit();
    }
}

void remove(const QString &path)
{
    QFile::remove(path);
}
} // namespace FleetRecord
