// Output names from the input's name and the naming options.
#include "cli/OutputNames.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr const char* OutputPrefix = "Tessaro_";

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The input's path below base, by their names alone (links are not
// followed, so the output folder mirrors what the user named); nothing
// when it does not lie below base.
std::optional<fs::path> BelowBase(const std::string& input, const std::string& base)
{
    const fs::path file = fs::absolute(input).lexically_normal();
    const fs::path folder = fs::absolute(base).lexically_normal();
    const fs::path relative = file.lexically_relative(folder);
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    return relative;
}

}  // namespace

std::string DefaultOutputPath(const std::string& inputPath)
{
    const auto slash = inputPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : inputPath.substr(0, slash + 1);
    return folder + OutputPrefix + FileNameOf(inputPath);
}

NamedOutput OutputFor(const std::string& input, const OutputNaming& naming)
{
    if (naming.output)
        return {*naming.output, {}};
    if (!naming.outputDir)
        return {DefaultOutputPath(input), {}};

    fs::path relative = FileNameOf(input);
    if (naming.base) {
        const auto below = BelowBase(input, *naming.base);
        if (!below)
            return {{}, input + " is not inside --base " + *naming.base};
        relative = *below;
    }
    const std::string name = relative.filename().string();
    relative.replace_filename(naming.keepNames ? name : OutputPrefix + name);
    return {(fs::path(*naming.outputDir) / relative).string(), {}};
}
