// Loading the program's resources by number. The platform declares these;
// the program's resource module (res/) defines them.
#pragma once

#include <QIcon>
#include <QString>

#include "ui/platform/DialogTemplate.h"

// Null when the program has no template of that number.
const DialogTemplate* LoadDialogTemplate(int id);

// Empty when the program has no string of that number.
QString LoadStringResource(int id);

// A null icon when the program has no icon of that number.
QIcon LoadIconResource(int id);
