// Where the system offers no watching of folders: nothing is ever reported,
// and the caller looks again on its timer.
#include "ScourletCore/platform/FolderWatch.h"

namespace scourlet {

FolderWatch::FolderWatch() = default;

FolderWatch::~FolderWatch() = default;

FolderWatch::Armed FolderWatch::arm(const std::filesystem::path&) {
    return Armed::none;
}

FolderWatch::Armed FolderWatch::armForFile(const std::filesystem::path&) {
    return Armed::none;
}

bool FolderWatch::changed() {
    return false;
}

}  // namespace scourlet
