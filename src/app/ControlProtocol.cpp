#include "app/ControlProtocol.h"

#include <QList>

#include <algorithm>
#include <iterator>

namespace {
struct CommandWord
{
    ControlCommand command;
    const char *word;
};
// The words on the wire; "ACTIVATE" is also what earlier versions send.
constexpr CommandWord CommandWords[] = {
    {ControlCommand::Activate, "ACTIVATE"},
};

// An argument is one word, so that the line stays one request.
bool isWord(const QByteArray &text)
{
    return !text.contains(' ') && !text.contains('\n') && !text.contains('\r');
}
} // namespace

QByteArray encodeRequest(const ControlRequest &request)
{
    const auto found =
        std::find_if(std::begin(CommandWords), std::end(CommandWords),
                     [&](const CommandWord &c) { return c.command == request.command; });
    QByteArray line(found->word);
    if (!request.argument.isEmpty() && isWord(request.argument))
        line += ' ' + request.argument;
    return line;
}

std::optional<ControlRequest> decodeRequest(const QByteArray &line)
{
    const QList<QByteArray> words = line.split(' ');
    if (words.size() > 2)
        return std::nullopt;
    for (const CommandWord &c : CommandWords) {
        if (words.first() == c.word)
            return ControlRequest{c.command, words.value(1)};
    }
    return std::nullopt;
}
