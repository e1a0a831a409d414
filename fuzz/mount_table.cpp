// The mount table is read from the running system; a damaged or unusual one must not crash the
// snapshot. Every volume found must come from a line of the table and be listed once.

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "system/probes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view table(reinterpret_cast<const char*>(data), size);
    const auto volumes = veilscript::ParseLocalVolumes(table);
    // Drive letters run from C to Z.
    if (volumes.size() > 24) std::abort();
    std::set<std::string> devices;
    for (const auto& volume : volumes) {
        if (!devices.insert(volume.device).second) std::abort();
        if (volume.mountPoint.empty() || volume.fileSystemType.empty()) std::abort();
    }
    return 0;
}
