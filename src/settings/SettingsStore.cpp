#include "settings/SettingsStore.h"

#include "platform/FileCommit.h"
#include "settings/AtomicFile.h"
#include "settings/ListFile.h"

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
const QString Schedule = QStringLiteral("Schedule");
const QString Enabled = QStringLiteral("Enabled");
const QString Backdrop = QStringLiteral("Backdrop");
const QString BackdropImage = QStringLiteral("BackdropImage");
const QString Seamless = QStringLiteral("Seamless");

// "PrgPath" and the position in decimal, built in one piece: there is one such
// key for every entry of the list.
QString checkMarkKey(qsizetype position)
{
    char16_t digits[20];
    qsizetype count = 0;
    do {
        digits[count++] = char16_t(u'0' + position % 10);
        position /= 10;
    } while (position > 0);
    const QStringView prefix = u"PrgPath";
    QString key(prefix.size() + count, Qt::Uninitialized);
    QChar *out = std::copy(prefix.begin(), prefix.end(), key.data());
    std::reverse_copy(digits, digits + count, out);
    return key;
}

// The options that came later are written once they have been on: an INI file
// of a user who never chose them stays exactly as it was.
void writeOption(PrivateProfile &profile, const QString &key, bool value)
{
    if (value || profile.contains(WBCondition, key))
        profile.writeBool(WBCondition, key, value);
}

} // namespace

SettingsStore::SettingsStore(SettingsLocation location)
    : m_location(std::move(location)), m_profile(m_location.iniFilePath)
{}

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
    m_profile.load();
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
    return ListFile::read(m_location.listFilePath).value_or(QStringList());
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

QList<bool> SettingsStore::checkMarks(qsizetype entryCount) const
{
    QList<bool> marks(entryCount, false);
    const qsizetype stored =
        qMin<qsizetype>(m_profile.readInteger(WBCondition, ItemNum, 0), entryCount);
    for (qsizetype i = 0; i < stored; ++i)
        marks[i] = m_profile.readBool(WBCondition, checkMarkKey(i), false);
    return marks;
}

ScheduleTexts SettingsStore::schedule() const
{
    return readSchedule(m_profile);
}

ScheduleTexts SettingsStore::readSchedule(const PrivateProfile &profile)
{
    ScheduleTexts texts;
    texts.enabled = profile.readBool(Schedule, Enabled, false);
    for (int day = 0; day < OpeningHours::DayCount; ++day)
        texts.days.at(day) = profile.readString(Schedule, OpeningHours::dayName(day), QString());
    return texts;
}

void SettingsStore::save(const StoredSettings &settings, StoredList list) const
{
    // Refused entries must not leave an INI file that counts them.
    if (list == StoredList::Replace)
        ListFile::checkEntries(m_location.listFilePath, settings.entries);
    PrivateProfile profile(m_location.iniFilePath);
    profile.load();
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
    if (list == StoredList::Replace) {
        profile.writeInteger(WBCondition, ItemNum, int(settings.entries.size()));
        for (qsizetype i = 0; i < settings.entries.size(); ++i)
            profile.writeBool(WBCondition, checkMarkKey(i), settings.checkMarks.value(i));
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
    AtomicFile iniFile(m_location.iniFilePath);
    if (!profile.isSavable())
        throw PrivateProfile::cannotWrite(m_location.iniFilePath, profile.readError());
    if (!iniFile.prepare(profile.content()))
        throw PrivateProfile::cannotWrite(m_location.iniFilePath, iniFile.errorString());
    AtomicFile listFile(m_location.listFilePath);
    const bool replaceList = list == StoredList::Replace;
    if (replaceList && !listFile.prepare(ListFile::encode(settings.entries)))
        throw ListFile::cannotCreate(m_location.listFilePath, listFile.errorString());
    const RenameLog renames(renameLogPath());
    QString reason;
    if (replaceList && !renames.note({&iniFile, &listFile}, &reason))
        throw PrivateProfile::cannotWrite(m_location.iniFilePath, reason);
    if (!iniFile.commit())
        throw PrivateProfile::cannotWrite(m_location.iniFilePath, iniFile.errorString());
    if (replaceList && !listFile.commit())
        throw ListFile::cannotCreate(m_location.listFilePath, listFile.errorString());
    syncFolder(iniFile.folder());
    if (replaceList && listFile.folder() != iniFile.folder())
        syncFolder(listFile.folder());
    renames.remove();
}
