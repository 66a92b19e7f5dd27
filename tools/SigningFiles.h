// Reading and writing the files the signing tool is given and makes, and
// where it will not put secrets.
//
//   std::string error;
//   const auto text = readFile(path, "the catalog", error);
//   if (!text) return fail(error);        // "could not read the catalog <path>: <reason>"
//   auto tree = LockedTree::lock(outFolder);   // held and worked in until the run ends
//   if (!tree) return fail(tree.error());
//   if (auto failed = tree->writeTogether({{"privacy-services.json", payload},
//                                          {"current.json", manifest}}))
//       return fail(*failed);             // all files written, or none changed
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ScourletCore/platform/FileLock.h"
#include "ScourletCore/platform/Result.h"
#include "SigningDecisions.h"

namespace scourlet::signtool {

// The text of `path`; nothing, with `error` naming `what`, the file (as
// `named` when given) and the system's reason, when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path, std::string_view what,
                                    std::string& error, const std::filesystem::path& named = {});

// What stands at a path.
enum class FileKind { absent, file, folder, other };

// What a run needs of a folder: to write in it, or to read it.
enum class Access { write, read };

// The one way the tool asks whether something stands at `path` (symbolic
// links followed): what stands there, or the system's reason (an errno) why
// that cannot be told. Only "no such file" is an absence (and a path through
// a file, which no file can be at); a folder that may not be searched, an
// input/output error or a loop of links is an answer of its own, which the
// caller names.
Result<FileKind, int> lookAt(const std::filesystem::path& path);

// lookAt() with the reason as a message naming `what` and the path (or
// `named`, when given): "could not look at the keyset <path>: Permission
// denied".
Result<FileKind, std::string> look(const std::filesystem::path& path, std::string_view what,
                                   const std::filesystem::path& named = {});

struct OutputFile {
    std::filesystem::path path;
    std::string_view bytes;
};

// What a run found when it tidied a folder: the temporaries it left there
// for mending a broken channel, and why it left any others.
struct Tidied {
    std::vector<std::filesystem::path> keptForMending;
    std::vector<std::string> problems;
    // The folder, or some of what it holds, is held by another run under way.
    bool inUse = false;
    // The folder could be opened and locked, and was looked into.
    bool opened = true;
};

// The output tree of a signing run: each folder the run writes into is
// locked itself (no file is made) for the whole run, and each it only tidies
// while it tidies it, so that two runs that would touch one folder exclude
// each other by whatever path, link or bind mount they reach it.
//
// Once locked, the process works in the tree: every path of the tree is
// given relative to it ("beta/manifest.json"), so that the run reads and
// writes the folder it locked and no other, even when someone moves or
// replaces the folder by its name meanwhile. Messages name those paths below
// the folder as the command line gave it.
class LockedTree {
public:
    // Makes `outFolder` and its missing parents, locks it and works in it.
    // Does not wait: fails at once when another run holds it ("another
    // signing run is under way in <folder> ..."), or when the folder cannot
    // be made, opened or locked, having changed nothing in the tree (it
    // removes again the folders it made, as far as they are empty and no
    // other run holds them).
    static Result<LockedTree, std::string> lock(const std::filesystem::path& outFolder);

    // The folder as the command line gave it.
    const std::filesystem::path& folder() const { return folder_; }

    // `inside`, a path in the tree, as messages name it (see pathText()).
    std::string shown(const std::filesystem::path& inside) const;

    // What keeps this user from writing in (or reading) the folder `inside`
    // of the tree, as its owner, group and mode tell it, and what lets them,
    // to follow a refused permission: " (the folder <path> belongs to
    // alice, group team, mode 2755, which does not let the group write in
    // it, as a tree a group shares must: alice or root can let it with chmod
    // g+wx <path>)". Nothing when its mode does not keep them out.
    std::string refused(const std::filesystem::path& inside, Access need) const;

    // The text of the file `inside`, as readFile() gives it.
    std::optional<std::string> read(const std::filesystem::path& inside, std::string_view what,
                                    std::string& error) const;

    // What stands at `inside`, as lookAt() tells it; when that cannot be
    // told, why, naming `what` and the path ("could not look at the manifest
    // <path>: Permission denied").
    Result<FileKind, std::string> look(const std::filesystem::path& inside,
                                       std::string_view what) const;

    // A file of the tree that may or may not be there, as a run reads it.
    struct MaybeFile {
        // Something stands at its path, or may: it could not be looked at.
        bool there = false;
        // Its bytes, when it is a file that could be read.
        std::optional<std::string> bytes;
        // Why it could not be looked at or read, as look() and read() say.
        std::string error;
        // What could not be looked at or read may be the file with its
        // bytes (a folder in its place holds none).
        bool unread = false;
    };

    // Looks at `inside` and reads it when something stands there; an
    // absence is no error.
    MaybeFile readIfThere(const std::filesystem::path& inside, std::string_view what) const;

    // The names in the folder `inside`, in order; why they cannot be listed.
    Result<std::vector<std::string>, std::string> list(const std::filesystem::path& inside) const;

    // Locks the folders `inside` (paths in the tree; "" is the tree itself,
    // locked already), in the order given, without waiting. Fails when
    // another run holds one ("another signing run is under way in <folder>,
    // a folder this run would write or tidy ..."). A folder that cannot be
    // opened is not locked: it is in the answer with why, as one the run can
    // neither read nor tidy nor write.
    Result<std::vector<std::pair<std::string, std::string>>, std::string> lockFolders(
        const std::vector<std::string>& inside);

    // Whether this run holds the lock of the folder `inside`.
    bool holds(const std::filesystem::path& inside) const;

    // Makes the folder `inside` (its parent held by this run) and locks it.
    // Fails, naming it, when a file stands there, it cannot be made or
    // another run took it first.
    std::optional<std::string> makeFolder(const std::filesystem::path& inside);

    // Removes the folders this run made, innermost first, as far as they are
    // empty: for a run that ends having written nothing.
    void removeMadeFolders();

    // Writes the files (paths in the tree) so that either every one holds its
    // new bytes or none has changed: each is written beside its place first,
    // and only once all are written are they renamed in, in the order given,
    // so the last one should be the file that makes the others count (a
    // manifest). When one cannot be renamed in, those renamed before it get
    // their previous bytes back (or go, when they had none). Every temporary
    // file is held (locked) by this run from its making until it is moved in
    // or removed. Why it failed, naming the file and the system's reason,
    // whether everything is as it was, and whether the folder was taken away
    // by its name meanwhile.
    std::optional<std::string> writeTogether(const std::vector<OutputFile>& files) const;

    // Removes from the folder `inside` the temporaries that writeTogether()
    // makes for the files `names` there and that a run which is gone left
    // (see leftoverFate()); beside a broken channel they are kept for mending
    // it. Nothing else is touched. A folder this run does not hold is locked
    // while it is tidied; one another run holds, or that cannot be opened, is
    // left as it is, and said so.
    Tidied tidy(const std::filesystem::path& inside, const std::vector<std::string_view>& names,
                bool besideBrokenChannel) const;

    // Why the folder as the command line gave it no longer names the tree
    // this run locked and wrote (it was moved, removed or replaced while the
    // run went on); nothing while it does.
    std::optional<std::string> movedAway() const;

    LockedTree(LockedTree&& other) noexcept;
    LockedTree& operator=(LockedTree&&) = delete;
    ~LockedTree();

private:
    LockedTree(FileLock lock, std::filesystem::path folder, int startFolder,
               std::vector<std::filesystem::path> madeOutside);
    // Whether folder() still names the folder locked.
    bool stillNamed() const;
    std::optional<std::string> writeAll(const std::vector<OutputFile>& files) const;

    FileLock lock_;
    std::filesystem::path folder_;
    // The working folder the run began in, to which folder_ may be relative.
    int startFolder_ = -1;
    // The folders below the tree this run holds, in the order it locked them.
    std::vector<std::pair<std::filesystem::path, FileLock>> held_;
    // The folders this run made: the tree and its parents (named in full),
    // and those inside the tree.
    std::vector<std::filesystem::path> madeOutside_;
    std::vector<std::filesystem::path> madeInside_;
};

// Whether `path` lies in the source tree the tool was built from.
bool isInsideSourceTree(const std::filesystem::path& path);

}  // namespace scourlet::signtool
