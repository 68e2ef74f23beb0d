#pragma once

#include "effects/EffectModel.h"
#include "effects/Profiles.h"

#include <chrono>
#include <string>
#include <vector>

// Named profiles beside the saved one, as clients of the SDK server save, load
// and delete them: each an export file "<name>.KV6" in the folder
// "Named profiles/" of the data folder, the form the editor's import and
// `lumenstra-cli apply` read. Every change and read happens under the data
// folder's lock, as the saved profile's do; the saved profile is never touched.
namespace effects {

inline constexpr char kNamedProfileFolder[] = "Named profiles/";
inline constexpr std::size_t kMaxProfileNameBytes = 100;

// data folder (ending with '/') + "Named profiles/" + name + ".KV6"
std::string NamedProfilePath(const std::string& dataFolder, const std::string& name);
// A name that makes a file name of its own: 1 to kMaxProfileNameBytes bytes,
// no '/', no control character, not starting with '.'.
bool IsProfileName(const std::string& name);
// The names of the profile files in the folder, sorted; none when it is missing.
std::vector<std::string> NamedProfiles(const std::string& dataFolder);

// Each returns an empty text when done, else what went wrong (also when
// another program kept the data folder's lock for `lockWait`).
std::string SaveNamedProfile(const std::string& dataFolder, const std::string& name, const LedProfile& profile,
                             std::chrono::milliseconds lockWait = kProfileLockWait);
// Reads the profile over `profile` as the editor's import does.
std::string LoadNamedProfile(const std::string& dataFolder, const std::string& name, LedProfile& profile,
                             std::chrono::milliseconds lockWait = kProfileLockWait);
std::string DeleteNamedProfile(const std::string& dataFolder, const std::string& name,
                               std::chrono::milliseconds lockWait = kProfileLockWait);

}  // namespace effects
