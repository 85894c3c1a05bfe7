// Display check.
#include "app/DisplayCheck.h"

namespace {

QString PlatformSpec(const QStringList& arguments, const QProcessEnvironment& environment)
{
    const qsizetype option = arguments.indexOf(QStringLiteral("-platform"));
    if (option > 0 && option + 1 < arguments.size())
        return arguments[option + 1];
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
    for (const QString& candidate : spec.split(u';', Qt::SkipEmptyParts)) {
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
