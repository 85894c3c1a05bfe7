// The errors that end refused automation calls: a D-Bus error name, and a
// message that begins with the HRESULT a COM client would get, because some
// clients show only the message.
#pragma once

#include <QString>

struct AutomationError {
    const char* name;     // the D-Bus error name
    const char* hresult;  // "0x80020006 DISP_E_UNKNOWNNAME"
};

inline constexpr AutomationError ClassNotAvailableError{"Tessaro.Error.ClassNotAvailable",
                                                        "0x80040111 CLASS_E_CLASSNOTAVAILABLE"};
inline constexpr AutomationError NoInterfaceError{"Tessaro.Error.NoInterface", "0x80004002 E_NOINTERFACE"};
inline constexpr AutomationError UnknownNameError{"Tessaro.Error.UnknownName", "0x80020006 DISP_E_UNKNOWNNAME"};
inline constexpr AutomationError MemberNotFoundError{"Tessaro.Error.MemberNotFound",
                                                     "0x80020003 DISP_E_MEMBERNOTFOUND"};
// COM leaves a Release without a reference undefined; the bus can say so.
inline constexpr AutomationError NotHeldError{"Tessaro.Error.NotHeld", "0x8000FFFF E_UNEXPECTED"};
inline constexpr AutomationError OutOfMemoryError{"org.freedesktop.DBus.Error.NoMemory", "0x8007000E E_OUTOFMEMORY"};
inline constexpr AutomationError FailedError{"org.freedesktop.DBus.Error.Failed", "0x80004005 E_FAIL"};

// "0x80020006 DISP_E_UNKNOWNNAME: " followed by detail.
inline QString ErrorMessage(const AutomationError& error, const QString& detail)
{
    return QLatin1String(error.hresult) + QLatin1String(": ") + detail;
}
