#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// The code page of text files that programs written before Unicode keep: on
// Windows the system's ANSI code page; elsewhere Shift-JIS (code page 932),
// the code page of the Japanese Windows machines that settings files are
// brought over from.

// The text, or nothing unless every byte is clean text in the code page: no
// sequence that it leaves undefined, none cut off at the end.
std::optional<QString> decodeLegacyCodePage(QByteArrayView bytes);

// The bytes, or nothing unless the code page holds every character: the bytes
// read back as the same text.
std::optional<QByteArray> encodeLegacyCodePage(QStringView text);

// Whether the system keeps its own settings files in the code page: Windows,
// whose profile functions write a new INI file so and read it back so. Other
// systems write UTF-8.
bool systemTextIsLegacyCodePage();
