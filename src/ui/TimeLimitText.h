#pragma once

#include <QString>

#include <chrono>
#include <optional>

// A time limit as people write it: "90" (seconds), "1:30" (minutes and
// seconds) or "1:00:00" (hours too).
namespace TimeLimitText {

// "0:05", "1:30", "1:00:00"; empty for no limit.
QString format(std::chrono::seconds limit);
// Any of the forms above, spaces allowed around it; none for anything else.
std::optional<std::chrono::seconds> parse(const QString &text);

} // namespace TimeLimitText
