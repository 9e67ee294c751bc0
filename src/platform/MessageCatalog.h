#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The translations of one GNU message catalogue (a compiled `.mo` file), read
// once into memory. A file that is missing, cut short or not UTF-8 gives none.
class MessageCatalog
{
public:
    explicit MessageCatalog(const QString &moFile);

    // The translation of `original`; empty when the catalogue has none.
    QString translation(const QByteArray &original) const;

private:
    QHash<QByteArray, QString> m_translations;
};
