// Server lock.
#include "ui/automation/ServerLock.h"

// Emits only when the count leaves or reaches zero; an Unlock without a matching Lock changes
// nothing.
ServerLock::ServerLock(bool startedForClients, QObject* parent) : QObject(parent), userControl_(!startedForClients)
{
}

void ServerLock::Lock()
{
    if (++count_ == 1)
        emit HeldChanged(true);
}

void ServerLock::Unlock()
{
    if (count_ == 0 || --count_ != 0)
        return;
    emit HeldChanged(false);
    if (userControl_)
        return;
    // Set before the signal, so listeners already see user control, and ReleasedByClients fires at
    // most once.
    userControl_ = true;
    emit ReleasedByClients();
}
