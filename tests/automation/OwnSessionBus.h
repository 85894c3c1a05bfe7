// Runs a test program on a session bus of its own: the program starts
// itself again under dbus-run-session, with temporary configuration, data
// and runtime folders and Qt's offscreen platform set before the bus starts,
// so the bus finds activation files where the program writes them and
// started servers inherit the same folders.
#pragma once

// In the first run: runs the program again that way and returns its exit
// status (1 when it could not be run, or took longer than timeoutSeconds;
// everything it started is ended then). In the second run: returns -1.
int RunOnOwnSessionBus(int argc, char** argv, int timeoutSeconds);
