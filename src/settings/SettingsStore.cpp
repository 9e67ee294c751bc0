#include "settings/SettingsStore.h"

#include "platform/FileCommit.h"
#include "platform/SystemError.h"
#include "settings/AtomicFile.h"
#include "settings/ListFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString Window = QStringLiteral("Window");
const QString Left = QStringLiteral("Left");
const QString Top = QStringLiteral("Top");
const QString Width = QStringLiteral("Width");
const QString Height = QStringLiteral("Height");
const QString WBCondition = QStringLiteral("WBCondition");
const QString DataPath = QStringLiteral("DataPath");
const QString ItemIdx = QStringLiteral("ItemIdx");
const QString Loop = QStringLiteral("Loop");
const QString Unattended = QStringLiteral("Unattended");
const QString ItemNum = QStringLiteral("ItemNum");
const QString CloseGrace = QStringLiteral("CloseGrace");
const QString WatchTimeout = QStringLiteral("WatchTimeout");
const QString RunLogSize = QStringLiteral("RunLogSize");
const QString HungAfter = QStringLiteral("HungAfter");
const QString QuickFail = QStringLiteral("QuickFail");
const QString QuickFailRuns = QStringLiteral("QuickFailRuns");
const QString SetAside = QStringLiteral("SetAside");
const QString Schedule = QStringLiteral("Schedule");
const QString Enabled = QStringLiteral("Enabled");
const QString Backdrop = QStringLiteral("Backdrop");
const QString BackdropImage = QStringLiteral("BackdropImage");
const QString Seamless = QStringLiteral("Seamless");
const QString KeepAwake = QStringLiteral("KeepAwake");
const QString DisplayOff = QStringLiteral("DisplayOff");
const QString HoldOnInput = QStringLiteral("HoldOnInput");
const QString Fleet = QStringLiteral("Fleet");

constexpr QStringView CheckMarkPrefix = u"PrgPath";
constexpr QStringView TimeLimitPrefix = u"PrgTime";

// A settings file as read: its bytes, or why it cannot be read. A missing file
// reads as empty.
struct FileContent
{
    QByteArray bytes;
    QString error; // QFile's words; empty when read
};

FileContent readFile(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.readAll();
        if (file.error() == QFileDevice::NoError)
            return {std::move(bytes), {}};
    }
    if (!file.exists())
        return {};
    return {{}, file.errorString()};
}

// The options that came later are written once they have left their default:
// an INI file of a user who never chose them stays exactly as it was.
void writeOption(PrivateProfile &profile, const QString &key, bool value, bool byDefault = false)
{
    if (value != byDefault || profile.contains(WBCondition, key))
        profile.writeBool(WBCondition, key, value);
}

void writeOption(PrivateProfile &profile, const QString &key, int value)
{
    if (value != 0 || profile.contains(WBCondition, key))
        profile.writeInteger(WBCondition, key, value);
}

// The same for the time limits: written for every entry once one has been set.
bool holdsTimeLimits(const PrivateProfile &profile, const StoredSettings &settings)
{
    const auto isSet = [](std::chrono::seconds limit) {
        return limit != SettingsStore::NoTimeLimit;
    };
    const qsizetype entries = settings.entries.size();
    return std::any_of(settings.timeLimits.cbegin(),
                       settings.timeLimits.cbegin() + qMin(entries, settings.timeLimits.size()),
                       isSet) ||
           profile.containsAny(WBCondition, TimeLimitPrefix, entries);
}

} // namespace

SettingsStore::SettingsStore(SettingsLocation location) : m_location(std::move(location)) {}

QString SettingsStore::renameLogPath() const
{
    return m_location.iniFilePath + QStringLiteral(".renaming");
}

void SettingsStore::readIniFile()
{
    // A save cut off between its renames is finished first, and what a save cut
    // off earlier left beside the files goes.
    const QStringList files{AtomicFile(m_location.iniFilePath).path(),
                            AtomicFile(m_location.listFilePath).path()};
    RenameLog(renameLogPath()).completeLeftOver(files);
    for (const QString &file : files + QStringList{renameLogPath()})
        removeLeftOverStagedFiles(file);
    readIni();
}

SettingsStore::FileStamp SettingsStore::iniFileStamp() const
{
    const QFileInfo file(m_location.iniFilePath);
    if (!file.exists())
        return {};
    return {file.size(), file.lastModified(), file.metadataChangeTime()};
}

void SettingsStore::readIni()
{
    // Stamped before it is read: a change meanwhile shows at the next save.
    m_iniStamp = iniFileStamp();
    // An INI file that cannot be read gives the defaults; the close then refuses
    // to write over it.
    FileContent file = readFile(m_location.iniFilePath);
    m_iniReadError = file.error;
    m_profile.setContent(file.bytes);
}

WindowBounds SettingsStore::windowBounds() const
{
    const WindowBounds defaults;
    return {m_profile.readInteger(Window, Left, defaults.left),
            m_profile.readInteger(Window, Top, defaults.top),
            m_profile.readInteger(Window, Width, defaults.width),
            m_profile.readInteger(Window, Height, defaults.height)};
}

QString SettingsStore::dataPath(const QString &applicationPath) const
{
    const QString path = m_profile.readString(WBCondition, DataPath, QString());
    return path.isEmpty() ? applicationPath : path;
}

int SettingsStore::itemIndex() const
{
    return m_profile.readInteger(WBCondition, ItemIdx, 0);
}

QStringList SettingsStore::loadEntries() const
{
    const FileContent file = readFile(m_location.listFilePath);
    if (!file.error.isEmpty())
        throw failure(Failure::ListNotRead, file.error);
    std::optional<QStringList> entries = ListFile::decode(file.bytes);
    if (!entries)
        throw failure(Failure::ListNotUtf8, {});
    return std::move(*entries);
}

bool SettingsStore::loop() const
{
    return m_profile.readBool(WBCondition, Loop, false);
}

bool SettingsStore::backdrop() const
{
    return m_profile.readBool(WBCondition, Backdrop, false);
}

QString SettingsStore::backdropImage() const
{
    return m_profile.readString(WBCondition, BackdropImage, QString());
}

bool SettingsStore::seamless() const
{
    return m_profile.readBool(WBCondition, Seamless, false);
}

bool SettingsStore::unattended() const
{
    return m_profile.readBool(WBCondition, Unattended, false);
}

bool SettingsStore::keepAwake() const
{
    return m_profile.readBool(WBCondition, KeepAwake, true);
}

std::chrono::seconds SettingsStore::holdOnInput() const
{
    return std::chrono::seconds(readLimited(HoldOnInput, 0, 0, int(MaxHoldOnInput.count())));
}

qsizetype SettingsStore::storedEntryCount(qsizetype entryCount) const
{
    return std::clamp<qsizetype>(m_profile.readInteger(WBCondition, ItemNum, 0), 0, entryCount);
}

QList<bool> SettingsStore::checkMarks(qsizetype entryCount) const
{
    QList<bool> marks(entryCount, false);
    const QList<int> stored =
        m_profile.readIntegers(WBCondition, CheckMarkPrefix, storedEntryCount(entryCount), 0);
    std::transform(stored.cbegin(), stored.cend(), marks.begin(),
                   [](int mark) { return mark != 0; });
    return marks;
}

QList<std::chrono::seconds> SettingsStore::timeLimits(qsizetype entryCount) const
{
    QList<std::chrono::seconds> limits(entryCount, NoTimeLimit);
    const QList<int> stored =
        m_profile.readIntegers(WBCondition, TimeLimitPrefix, storedEntryCount(entryCount), 0);
    std::transform(stored.cbegin(), stored.cend(), limits.begin(), [](int seconds) {
        return std::clamp(std::chrono::seconds(seconds), NoTimeLimit, MaxTimeLimit);
    });
    return limits;
}

std::chrono::seconds SettingsStore::closeGrace() const
{
    const std::chrono::seconds grace(
        m_profile.readInteger(WBCondition, CloseGrace, int(DefaultCloseGrace.count())));
    return std::clamp(grace, std::chrono::seconds::zero(), MaxCloseGrace);
}

std::chrono::seconds SettingsStore::watchTimeout() const
{
    const std::chrono::seconds timeout(
        m_profile.readInteger(WBCondition, WatchTimeout, int(DefaultWatchTimeout.count())));
    return std::clamp(timeout, std::chrono::seconds(1), MaxWatchTimeout);
}

qint64 SettingsStore::runLogSize() const
{
    const int size = m_profile.readInteger(WBCondition, RunLogSize, DefaultRunLogSize);
    return std::clamp(size, MinRunLogSize, MaxRunLogSize) * MiB;
}

int SettingsStore::readLimited(const QString &key, int fallback, int low, int high) const
{
    return std::clamp(m_profile.readInteger(WBCondition, key, fallback), low, high);
}

std::chrono::seconds SettingsStore::hungAfter() const
{
    return std::chrono::seconds(
        readLimited(HungAfter, int(DefaultHungAfter.count()), 0, int(MaxHungAfter.count())));
}

std::chrono::seconds SettingsStore::quickFail() const
{
    return std::chrono::seconds(
        readLimited(QuickFail, int(DefaultQuickFail.count()), 0, int(MaxQuickFail.count())));
}

int SettingsStore::quickFailRuns() const
{
    return readLimited(QuickFailRuns, DefaultQuickFailRuns, 1, MaxQuickFailRuns);
}

std::chrono::minutes SettingsStore::setAside() const
{
    return std::chrono::minutes(
        readLimited(SetAside, int(DefaultSetAside.count()), 1, int(MaxSetAside.count())));
}

ScheduleTexts SettingsStore::schedule() const
{
    return readSchedule(m_profile);
}

bool SettingsStore::displayOff() const
{
    return m_profile.readBool(Schedule, DisplayOff, false);
}

FleetSettings SettingsStore::fleet() const
{
    FleetSettings fleet;
    fleet.broker = m_profile.readString(Fleet, QStringLiteral("Broker"), QString()).trimmed();
    fleet.name = m_profile.readString(Fleet, QStringLiteral("Name"), QString()).trimmed();
    fleet.user = m_profile.readString(Fleet, QStringLiteral("User"), QString());
    fleet.passwordFile = m_profile.readString(Fleet, QStringLiteral("PasswordFile"), QString());
    fleet.caFile = m_profile.readString(Fleet, QStringLiteral("CAFile"), QString());
    fleet.commands = m_profile.readBool(Fleet, QStringLiteral("Commands"), true);
    const int keepAlive = m_profile.readInteger(Fleet, QStringLiteral("KeepAlive"),
                                                int(FleetSettings::DefaultKeepAlive.count()));
    fleet.keepAlive =
        std::chrono::seconds(std::clamp(keepAlive, int(FleetSettings::MinKeepAlive.count()),
                                        int(FleetSettings::MaxKeepAlive.count())));
    return fleet;
}

ScheduleTexts SettingsStore::readSchedule(const PrivateProfile &profile)
{
    ScheduleTexts texts;
    texts.enabled = profile.readBool(Schedule, Enabled, false);
    for (int day = 0; day < OpeningHours::DayCount; ++day)
        texts.days.at(day) = profile.readString(Schedule, OpeningHours::dayName(day), QString());
    return texts;
}

AppError SettingsStore::failure(Failure failure, const QString &systemReason) const
{
    // Told in a box: in Japanese where the system has the words.
    const QString reason = shownReason(systemReason);
    const QString iniFile = QDir::toNativeSeparators(m_location.iniFilePath);
    const QString listFile =
        QDir::toNativeSeparators(QFileInfo(m_location.listFilePath).absoluteFilePath());
    switch (failure) {
    case Failure::ListNotRead:
        return AppError(QStringLiteral("ファイル %1 は開けません。 %2 ").arg(listFile, reason));
    case Failure::ListNotUtf8:
        return AppError(failureText(QStringLiteral("ファイル %1 は開けません。").arg(listFile),
                                    listFile,
                                    QStringLiteral("not UTF-8 text; save the list as UTF-8")));
    case Failure::IniNotWritten:
        return AppError(
            failureText(QStringLiteral("%1 に書き込めません").arg(iniFile), iniFile, reason));
    case Failure::ListNotWritten:
        return AppError(failureText(
            QStringLiteral("ファイル \"%1\" を作成できません。").arg(listFile), listFile, reason));
    }
    Q_UNREACHABLE();
}

void SettingsStore::save(StoredSettings settings, StartUp startUp)
{
    const bool replaceList = startUp == StartUp::Completed;
    if (replaceList) {
        // Refused entries must not leave an INI file that counts them.
        for (qsizetype i = 0; i < settings.entries.size(); ++i) {
            if (ListFile::holdsLineBreak(settings.entries.at(i)))
                throw failure(Failure::ListNotWritten,
                              QStringLiteral("項目 %1 に改行が含まれています").arg(i));
        }
    } else {
        // The start-up stopped at the list: what it reads after the list never
        // reached the window.
        settings.loop = loop();
        settings.backdrop = backdrop();
        settings.seamless = seamless();
        settings.unattended = unattended();
        settings.keepAwake = keepAwake();
        settings.holdOnInput = holdOnInput();
    }
    if (!m_iniReadError.isEmpty() || m_iniStamp != iniFileStamp())
        readIni();
    if (!m_iniReadError.isEmpty())
        throw failure(Failure::IniNotWritten, readErrorOf(m_location.iniFilePath));
    // Written into as it stands; until the new files are in place it runs
    // ahead of the file, so a failed save leaves it to be read again.
    PrivateProfile &profile = m_profile;
    m_iniStamp.reset();
    profile.writeInteger(Window, Left, settings.windowBounds.left);
    profile.writeInteger(Window, Top, settings.windowBounds.top);
    profile.writeInteger(Window, Width, settings.windowBounds.width);
    profile.writeInteger(Window, Height, settings.windowBounds.height);
    profile.writeString(WBCondition, DataPath, settings.dataPath);
    profile.writeInteger(WBCondition, ItemIdx, settings.itemIndex);
    profile.writeBool(WBCondition, Loop, settings.loop);
    writeOption(profile, Backdrop, settings.backdrop);
    writeOption(profile, Seamless, settings.seamless);
    writeOption(profile, Unattended, settings.unattended);
    writeOption(profile, KeepAwake, settings.keepAwake, true);
    writeOption(profile, HoldOnInput, int(settings.holdOnInput.count()));
    if (replaceList) {
        const qsizetype entries = settings.entries.size();
        profile.writeInteger(WBCondition, ItemNum, int(entries));
        QStringList marks;
        marks.reserve(entries);
        for (qsizetype i = 0; i < entries; ++i)
            marks.append(settings.checkMarks.value(i) ? QStringLiteral("1") : QStringLiteral("0"));
        profile.writeNumbered(WBCondition, CheckMarkPrefix, marks);
        if (holdsTimeLimits(profile, settings)) {
            QStringList limits;
            limits.reserve(entries);
            for (qsizetype i = 0; i < entries; ++i)
                limits.append(QString::number(settings.timeLimits.value(i, NoTimeLimit).count()));
            profile.writeNumbered(WBCondition, TimeLimitPrefix, limits);
        }
    }
    // Written only when changed: a file without opening hours gets none.
    if (settings.schedule != readSchedule(profile)) {
        profile.writeBool(Schedule, Enabled, settings.schedule.enabled);
        for (int day = 0; day < OpeningHours::DayCount; ++day)
            profile.writeString(Schedule, OpeningHours::dayName(day),
                                settings.schedule.days.at(day));
    }
    // Both new files are on the disk before either takes its place, so a full
    // disk leaves both old ones; then the two renames follow each other at once,
    // noted beforehand so that the next start completes them should a kill or a
    // power cut fall between them: the INI file never parts from its list file.
    // Alone, the INI file is synced at once; with the list file, both are
    // synced together with the note and the folder, as nothing orders them:
    // the note tells itself and the files it names whole or not, so it needs
    // no sync of its own before the renames. The one sync after them, of the
    // folder, makes the save last and comes before the note goes (else a power
    // cut could keep the removal and lose a rename); the removal needs none.
    // Both files are encoded straight into their staged files.
    AtomicFile iniFile(m_location.iniFilePath);
    const ContentSource iniContent = [&profile](const ContentWriter &write) {
        return profile.writeContent(write);
    };
    if (replaceList ? !iniFile.write(iniContent) : !iniFile.prepare(iniContent))
        throw failure(Failure::IniNotWritten, iniFile.errorString());
    AtomicFile listFile(m_location.listFilePath);
    const ContentSource listContent = [&settings](const ContentWriter &write) {
        return ListFile::write(settings.entries, write);
    };
    if (replaceList && !listFile.write(listContent))
        throw failure(Failure::ListNotWritten, listFile.errorString());
    const RenameLog renames(renameLogPath());
    QString reason;
    if (replaceList && !renames.note({&iniFile, &listFile}, &reason))
        throw failure(listFile.errorString().isEmpty() ? Failure::IniNotWritten
                                                       : Failure::ListNotWritten,
                      reason);
    if (!iniFile.commit())
        throw failure(Failure::IniNotWritten, iniFile.errorString());
    if (replaceList && !listFile.commit())
        throw failure(Failure::ListNotWritten, listFile.errorString());
    syncFolder(iniFile.folder());
    if (replaceList && listFile.folder() != iniFile.folder())
        syncFolder(listFile.folder());
    renames.remove();
    m_iniStamp = iniFileStamp();
}
