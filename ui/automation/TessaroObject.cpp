// Tessaro's automation object.
#include "ui/automation/TessaroObject.h"

#include <new>

namespace {

// Null when memory runs out, for the object or anything its construction
// allocates.
AutomationObject* CreateTessaroObject()
{
    try {
        return new TessaroObject;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

const AutomationClass TessaroObject::Class{"TessaroObject", CreateTessaroObject, {QLatin1String(TessaroObjectIid)}};

TessaroObject::TessaroObject()
{
    EnableAutomation();
}
