// The program's string table.
#include "res/Resource.h"
#include "ui/platform/ResourceLookup.h"

QString LoadStringResource(int id)
{
    switch (id) {
    // Kept with its number for the start-up failure it names, although Qt
    // has no object-linking library to initialise and so never shows it.
    case IDS_OLE_INIT_FAILED:
        return QStringLiteral("OLE initialization failed.  Make sure that the OLE libraries are the correct version.");
    case IDS_ABOUTBOX: return QStringLiteral("&About Tessaro...");
    default: return {};
    }
}
