#include "ui/ShutdownSequence.h"

#include "platform/AppError.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <utility>

ShutdownSequence::ShutdownSequence(Steps steps) : m_steps(std::move(steps)) {}

bool ShutdownSequence::close()
{
    if (isEnding())
        return true;
    // A second close asked for while this one is under way is not run twice.
    if (m_closing)
        return false;
    m_closing = true;
    const auto closed = qScopeGuard([this] { m_closing = false; });
    m_steps.finishCleanup();
    if (!writeSettingsOrAskToQuit())
        return false;
    end(Settings::Handled);
    return true;
}

void ShutdownSequence::querySessionEnd()
{
    m_steps.finishCleanup();
}

void ShutdownSequence::endSession()
{
    if (!isEnding())
        end(m_closing ? Settings::LeftToTheClose : Settings::ToWrite);
}

void ShutdownSequence::end(Settings settings)
{
    // First: a run launches nothing more, and nobody is asked anything.
    m_ending = true;
    m_steps.endShow();
    switch (settings) {
    case Settings::LeftToTheClose:
        // Ends the question the close may have open. The close goes on (its
        // write asks nothing now) and ends the program through here.
        QCoreApplication::exit(0);
        return;
    case Settings::ToWrite:
        m_steps.finishCleanup();
        writeSettingsOrAskToQuit();
        break;
    case Settings::Handled:
        break;
    }
    m_steps.logQuit();
    // exit() rather than quit(): quit() would ask every window to close once more.
    QCoreApplication::exit(0);
}

bool ShutdownSequence::writeSettingsOrAskToQuit()
{
    try {
        m_steps.writeSettings();
        return true;
    } catch (const AppError &error) {
        // At the end of the session nobody is there to answer.
        if (isEnding()) {
            qWarning("%s", qUtf8Printable(error.message()));
            return true;
        }
        const bool quit =
            showMessageBox(QMessageBox::Critical,
                           error.message() + QStringLiteral("\n\n保存せずに終了しますか?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
        // The session may have ended while the question was open.
        return quit || isEnding();
    }
}
