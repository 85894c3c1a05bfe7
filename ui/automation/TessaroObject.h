// Tessaro's automation object, "Tessaro.Application": no methods and no
// properties. What it does is hold the server lock, which keeps the process
// alive while a client holds the object.
#pragma once

#include "ui/automation/AutomationObject.h"

inline constexpr char TessaroObjectClsid[] = "{6F1C2D84-90AB-4E57-B3D2-7A1E5C08B9F4}";
inline constexpr char TessaroObjectIid[] = "{6F1C2D86-90AB-4E57-B3D2-7A1E5C08B9F4}";
inline constexpr char TessaroObjectProgId[] = "Tessaro.Application";

class TessaroObject : public AutomationObject {
    Q_OBJECT

public:
    TessaroObject();

    static const AutomationClass Class;
    const AutomationClass& RuntimeClass() const override { return Class; }
};
