/*
 * Builds the list's out-of-range error text with the failing index.
 */
#include "run/EntryList.h"

QString listIndexErrorText(int index)
{
    return QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(index);
}
