// Start-mode switches.
#include "app/StartMode.h"

QString CommandLineText(const QStringList& arguments)
{
    // With only the program's name the text is empty, which StartModeOf takes as a user start.
    return arguments.mid(1).join(u' ');
}

bool CommandLineHasSwitch(const QString& commandLine, const QString& word)
{
    // This is a plain substring search, so "--Embedding" and "/EmbeddingX" match too, but
    // "-embedding" does not.
    return commandLine.contains(u'-' + word, Qt::CaseSensitive) || commandLine.contains(u'/' + word, Qt::CaseSensitive);
}

StartMode StartModeOf(const QString& commandLine)
{
    if (CommandLineHasSwitch(commandLine, QStringLiteral("Embedding")) ||
        CommandLineHasSwitch(commandLine, QStringLiteral("Automation")))
        return StartMode::Automation;
    return StartMode::User;
}
