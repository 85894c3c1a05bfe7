// Class and interface identifiers as they travel on the bus: GUIDs in their
// registry text form, "{6F1C2D84-90AB-4E57-B3D2-7A1E5C08B9F4}".
#pragma once

#include <QString>

inline constexpr char IID_IUnknown[] = "{00000000-0000-0000-C000-000000000046}";
inline constexpr char IID_IDispatch[] = "{00020400-0000-0000-C000-000000000046}";

// Hexadecimal digits name the same GUID in either case.
inline bool IsEqualGuid(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
