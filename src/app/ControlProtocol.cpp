/*
 * Turns control requests into one line of wire text and back, and renders a RunStatus as one line
 * of space-separated fields. A request is a command word from one table, optionally followed by a
 * space and a single argument word. Both encoding and decoding walk that table, so a word added
 * there is known to both directions. Status values that could split the line are quoted before
 * they are joined.
 */
#include "app/ControlProtocol.h"

#include "run/RunEvent.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <iterator>

namespace {
// Pairs each command with its wire word; encodeRequest searches it by command, decodeRequest by
// word.
struct CommandWord
{
    ControlCommand command;
    const char *word;
};
// The words on the wire; "ACTIVATE" is also what earlier versions send.
constexpr CommandWord CommandWords[] = {
    {ControlCommand::Activate, "ACTIVATE"}, {ControlCommand::Start, "START"},
    {ControlCommand::Stop, "STOP"},         {ControlCommand::Skip, "SKIP"},
    {ControlCommand::Quit, "QUIT"},         {ControlCommand::Status, "STATUS"},
};

// An argument is one word, so that the line stays one request.
bool isWord(const QByteArray &text)
{
    // An argument that fails this is left off entirely: encodeRequest then sends the bare command
    // word, so "json" goes out but "a b" is dropped.
    return !text.contains(' ') && !text.contains('\n') && !text.contains('\r');
}

// A script splits the line at spaces: a value (a path, a reason) that holds
// one, a quote or anything escaped is quoted, and the status stays one line
// that drives no terminal.
QString quotedValue(const QString &path)
{
    // The value is returned as is only when escaping changed nothing and it holds no whitespace or
    // double quote.
    const QString escaped = escapedText(path);
    const bool plain = escaped == path && std::none_of(path.begin(), path.end(), [](QChar c) {
                           return c.isSpace() || c == u'"';
                       });
    if (plain)
        return path;
    // Quotes are escaped in the already escaped text, so a quote inside the value cannot end the
    // quoted field early.
    return QLatin1Char('"') + QString(escaped).replace(QLatin1Char('"'), QLatin1String("\\\"")) +
           QLatin1Char('"');
}
} // namespace

QByteArray encodeRequest(const ControlRequest &request)
{
    const auto found =
        std::find_if(std::begin(CommandWords), std::end(CommandWords),
                     [&](const CommandWord &c) { return c.command == request.command; });
    QByteArray line(found->word);
    // An empty argument adds nothing, so a request with an empty argument and one with no argument
    // encode alike.
    if (!request.argument.isEmpty() && isWord(request.argument))
        line += ' ' + request.argument;
    return line;
}

std::optional<ControlRequest> decodeRequest(const QByteArray &line)
{
    // The split is at every single space: "STATUS  json" gives three words and is refused, while
    // "STATUS " gives two and decodes with an empty argument.
    const QList<QByteArray> words = line.split(' ');
    if (words.size() > 2)
        return std::nullopt;
    for (const CommandWord &c : CommandWords) {
        // The match is exact and case-sensitive; words.value(1) yields an empty argument when
        // there is no second word.
        if (words.first() == c.word)
            return ControlRequest{c.command, words.value(1)};
    }
    return std::nullopt;
}

QByteArray statusLine(const RunStatus &status)
{
    QStringList fields{QStringLiteral("state=") + runStateName(status.state)};
    // entry, path and since appear only while a path is set, and entry only when it is not
    // negative.
    if (!status.path.isEmpty()) {
        if (status.entry >= 0)
            fields << QStringLiteral("entry=%1").arg(status.entry);
        fields << QStringLiteral("path=") + quotedValue(status.path)
               << QStringLiteral("since=") + isoTime(status.since);
    }
    // loop is always written, as on or off.
    fields << (status.loop ? QStringLiteral("loop=on") : QStringLiteral("loop=off"));
    if (!status.schedule.isEmpty())
        fields << status.schedule;
    // Routes take precedence; a reason is written, as awake=none reason=…, only when there are no
    // routes.
    if (!status.awakeRoutes.isEmpty())
        fields << QStringLiteral("awake=") + status.awakeRoutes.join(QLatin1Char(','));
    else if (!status.awakeReason.isEmpty())
        fields << QStringLiteral("awake=none reason=") + quotedValue(status.awakeReason);
    if (!status.display.isEmpty()) {
        fields << QStringLiteral("display=") + status.display;
        if (!status.displayRoute.isEmpty())
            fields << QStringLiteral("display-route=") + status.displayRoute;
        else
            fields << QStringLiteral("display-route=none display-reason=") +
                          quotedValue(status.displayReason);
    }
    if (status.hungCount > 0)
        fields << QStringLiteral("hung=%1").arg(status.hungCount);
    if (!status.setAsideEntries.isEmpty()) {
        QStringList positions;
        for (int entry : status.setAsideEntries)
            positions << QString::number(entry);
        fields << QStringLiteral("set-aside=") + positions.join(QLatin1Char(','));
    }
    if (!status.held.isEmpty()) {
        fields << QStringLiteral("held=") + status.held;
        if (!status.heldReason.isEmpty())
            fields << QStringLiteral("held-reason=") + quotedValue(status.heldReason);
    }
    return fields.join(QLatin1Char(' ')).toUtf8();
}
