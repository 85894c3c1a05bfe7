// Start-up: the start mode decides whether the process serves automation
// clients or refreshes the server's registration, then the main dialog runs
// until it ends, and with it the process.
#pragma once

class QString;

// commandLine is the arguments after the program's name, joined by blanks.
// Returns the process's exit status: 1 when a start for automation clients
// cannot offer its object (why is on stderr), else 0.
int RunTessaro(const QString& commandLine);
