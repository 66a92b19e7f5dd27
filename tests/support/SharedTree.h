// A folder that maintainers of one group share, for tests of what one of
// them may not read, write or remove of another's. As root, the programs run
// as two other users of one group (setpriv), in a folder outside the test
// home, which is its owner's alone; otherwise they run as the test's user,
// who then is both maintainers.
//
//   SharedTree shared;
//   shared.give(shared / "key-0", 0);                  // the first maintainer's
//   runProgram("/bin/sh", shared.as(0, 077, tool, {"sign-rules", ...}), log);
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace scourlet::testing {

class SharedTree {
public:
    // The group's id and its two maintainers' user ids, as root.
    static constexpr gid_t kGroup = 47361;
    static constexpr uid_t kMaintainers[] = {47362, 47363};

    SharedTree();
    ~SharedTree();
    SharedTree(const SharedTree&) = delete;
    SharedTree& operator=(const SharedTree&) = delete;

    // Whether the two maintainers are two users (the test runs as root).
    static bool twoUsers();

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    // The arguments of /bin/sh that run `program` with `arguments` as
    // maintainer `maintainer` (0 or 1), with the file mode creation mask
    // `umask`.
    std::vector<std::string> as(int maintainer, mode_t umask, const std::filesystem::path& program,
                                const std::vector<std::string>& arguments) const;

    // Makes `path` maintainer `maintainer`'s, of the group (as root; nothing
    // otherwise).
    void give(const std::filesystem::path& path, int maintainer) const;

private:
    std::filesystem::path path_;
};

}  // namespace scourlet::testing
