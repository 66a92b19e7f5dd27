#include "support/SharedTree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace scourlet::testing {

namespace fs = std::filesystem;

SharedTree::SharedTree() {
    std::string base = (fs::temp_directory_path() / "scourlet-shared-XXXXXX").string();
    if (::mkdtemp(base.data()) != nullptr) {
        path_ = base;
        // Others may pass through to the files they are given.
        ::chmod(path_.c_str(), 0711);
    }
}

SharedTree::~SharedTree() {
    std::error_code ignored;
    // What a test made unreadable is made readable again to be removed.
    for (auto it = fs::recursive_directory_iterator(
             path_, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored)) {
            ::chmod(it->path().c_str(), 0700);
        }
    }
    fs::remove_all(path_, ignored);
}

bool SharedTree::twoUsers() {
    return ::geteuid() == 0;
}

std::vector<std::string> SharedTree::as(int maintainer, mode_t umask, const fs::path& program,
                                        const std::vector<std::string>& arguments) const {
    char mask[8];
    std::snprintf(mask, sizeof mask, "%03o", static_cast<unsigned>(umask));
    std::string script = "umask " + std::string(mask) + " && exec ";
    if (twoUsers()) {
        script += "setpriv --reuid=" + std::to_string(kMaintainers[maintainer]) +
                  " --regid=" + std::to_string(kGroup) + " --clear-groups -- ";
    }
    script += "\"$0\" \"$@\"";
    std::vector<std::string> words = {"-c", script, program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

void SharedTree::give(const fs::path& path, int maintainer) const {
    if (twoUsers()) {
        ::chown(path.c_str(), kMaintainers[maintainer], kGroup);
    }
}

}  // namespace scourlet::testing
