// Room for a window's title: window managers cut a title that does not fit
// the title bar, so a dialog is made at least this wide.
#pragma once

class QString;

// The title in the system's title font, and room for the title bar's icon,
// buttons and borders.
int WidthForTitle(const QString& title);
