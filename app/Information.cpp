// Usage and version.
#include "app/Information.h"

#include "res/Version.h"
#include "ui/automation/ActivationFile.h"
#include "ui/automation/RegistryEntries.h"
#include "ui/automation/TessaroObject.h"

namespace {

QString UsageText()
{
    // The three values go into one arg() call, which replaces all the markers in a single pass;
    // with chained calls, a path that itself held "%2" would be expanded again.
    return QStringLiteral("Usage: Tessaro [-Embedding | -Automation]\n"
                          "       Tessaro --help | --version\n"
                          "\n"
                          "Removes the halftone dot pattern from scanned printed pictures. The dialog's\n"
                          "Load Image asks for a 24-bit BMP and writes it descreened beside it, as\n"
                          "Tessaro_<name> unless another name is chosen.\n"
                          "\n"
                          "Started without a switch, Tessaro registers itself as the automation server\n"
                          "%1, writing\n"
                          "  %2\n"
                          "  %3\n"
                          "and opens its dialog.\n"
                          "\n"
                          "-Embedding, -Automation   (also /Embedding, /Automation, anywhere) start it\n"
                          "                          for an automation client, as the session bus does:\n"
                          "                          it serves the client's objects, registers nothing\n"
                          "                          and ends once the client lets them go.\n"
                          "--help                    prints this and exits.\n"
                          "--version                 prints the version and exits.\n")
        .arg(QLatin1String(TessaroObjectProgId), RegistryFilePath(), ActivationFilePath(QLatin1String(TessaroObjectProgId)));
}

}  // namespace

// Expects the list without the program's name, which is not skipped here; the caller cuts it off
// with mid(1).
bool AsksForInformation(const QStringList& arguments)
{
    // Each entry is compared whole and by case, so "--help" counts but "--Help" or "--help=x" does
    // not.
    return arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("--version"));
}

QString InformationText(const QStringList& arguments)
{
    // Tested first, so usage wins when both switches are given, in either order.
    if (arguments.contains(QLatin1String("--help")))
        return UsageText();
    // Reached for every list without "--help", so callers ask AsksForInformation first.
    // TESSARO_VERSION_TEXT must be a string literal, as the preprocessor joins it to its
    // neighbours.
    return QStringLiteral("Tessaro " TESSARO_VERSION_TEXT "\n");
}
