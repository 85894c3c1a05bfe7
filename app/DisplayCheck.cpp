// Display check.
#include "app/DisplayCheck.h"

namespace {

// Qt takes "--platform" as "-platform".
QString PlatformSpec(const QStringList& arguments, const QProcessEnvironment& environment)
{
    // The scan skips the program's name at index 0 and stops one short of the end, so a switch
    // standing last, with no value behind it, is passed over and the environment decides.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("-platform") || arguments[i] == QLatin1String("--platform"))
            return arguments[i + 1];
    }
    return environment.value(QStringLiteral("QT_QPA_PLATFORM"));
}

}  // namespace

QString MissingDisplay(const QStringList& arguments, const QProcessEnvironment& environment)
{
    const bool x11 = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
    const bool wayland = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    const QString spec = PlatformSpec(arguments, environment);
    if (spec.isEmpty())
        return x11 || wayland ? QString() : QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");

    // Qt tries the platforms of a list in turn; "name:options" gives options.
    QStringList missing;
    // One candidate that lacks nothing ends the search with an empty answer, so messages survive
    // only when no candidate can work. With neither variable set, "wayland;xcb" gives both
    // messages in that order, while "xcb;offscreen" gives an empty string.
    for (const QString& candidate : spec.split(u';', Qt::SkipEmptyParts)) {
        // For "xcb:opt" this leaves "xcb"; a name without a colon stays whole.
        const QString name = candidate.section(u':', 0, 0);
        if (name == QLatin1String("xcb") && !x11)
            missing << QStringLiteral("DISPLAY is not set");
        else if (name.startsWith(QLatin1String("wayland")) && !wayland)
            missing << QStringLiteral("WAYLAND_DISPLAY is not set");
        else
            return QString();
    }
    return missing.join(QStringLiteral(", "));
}
