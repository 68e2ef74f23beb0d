#include "effects/NamedProfiles.h"

#include "platform/SingleInstance.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace effects {
namespace {

constexpr char kExtension[] = ".KV6";

// The data folder's lock, or why it could not be had. A lock file that cannot
// be used at all does not stop the change, as with the saved profile.
std::string lockFolder(const std::string& dataFolder, platform::SingleInstanceLock& lock,
                       std::chrono::milliseconds wait) {
    using Result = platform::SingleInstanceLock::Result;
    std::error_code error;
    std::filesystem::create_directories(dataFolder, error);
    if (lock.acquireFile(ProfileLockPath(dataFolder), wait) == Result::HeldElsewhere)
        return "another program kept the profiles locked";
    return {};
}

std::string checkName(const std::string& name) {
    return IsProfileName(name) ? std::string() : "\"" + name + "\" is no profile name";
}

}  // namespace

std::string NamedProfilePath(const std::string& dataFolder, const std::string& name) {
    return dataFolder + kNamedProfileFolder + name + kExtension;
}

bool IsProfileName(const std::string& name) {
    if (name.empty() || name.size() > kMaxProfileNameBytes || name.front() == '.') return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || byte < 0x20 || byte == 0x7F;
    });
}

std::vector<std::string> NamedProfiles(const std::string& dataFolder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder + kNamedProfileFolder, error)) {
        const std::filesystem::path& path = entry.path();
        if (!entry.is_regular_file(error) || path.extension() != kExtension) continue;
        const std::string name = path.stem().string();
        if (IsProfileName(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string SaveNamedProfile(const std::string& dataFolder, const std::string& name, const LedProfile& profile,
                             std::chrono::milliseconds lockWait) {
    if (std::string problem = checkName(name); !problem.empty()) return problem;
    platform::SingleInstanceLock lock;
    if (std::string problem = lockFolder(dataFolder, lock, lockWait); !problem.empty()) return problem;
    std::error_code error;
    std::filesystem::create_directories(dataFolder + kNamedProfileFolder, error);
    if (!ExportProfile(profile, NamedProfilePath(dataFolder, name)))
        return "cannot write " + NamedProfilePath(dataFolder, name);
    return {};
}

std::string LoadNamedProfile(const std::string& dataFolder, const std::string& name, LedProfile& profile,
                             std::chrono::milliseconds lockWait) {
    if (std::string problem = checkName(name); !problem.empty()) return problem;
    platform::SingleInstanceLock lock;
    if (std::string problem = lockFolder(dataFolder, lock, lockWait); !problem.empty()) return problem;
    if (!ImportProfile(profile, NamedProfilePath(dataFolder, name))) return "no profile \"" + name + "\"";
    return {};
}

std::string DeleteNamedProfile(const std::string& dataFolder, const std::string& name,
                               std::chrono::milliseconds lockWait) {
    if (std::string problem = checkName(name); !problem.empty()) return problem;
    platform::SingleInstanceLock lock;
    if (std::string problem = lockFolder(dataFolder, lock, lockWait); !problem.empty()) return problem;
    std::error_code error;
    if (!std::filesystem::remove(NamedProfilePath(dataFolder, name), error))
        return error ? "cannot delete " + NamedProfilePath(dataFolder, name) : "no profile \"" + name + "\"";
    return {};
}

}  // namespace effects
