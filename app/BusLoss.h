// A process started for the session bus's clients has no reason to go on
// once that bus is gone.
#pragma once

// From now on the process ends, with status 0, when its session bus
// connection is lost.
void EndProcessWhenBusIsLost();
