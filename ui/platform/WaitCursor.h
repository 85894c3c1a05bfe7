// The busy cursor over the whole application. Calls are counted: each
// BeginWaitCursor is undone by one EndWaitCursor.
#pragma once

void BeginWaitCursor();
void EndWaitCursor();
