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
#include <vector>

#include "ScourletCore/platform/FileLock.h"
#include "ScourletCore/platform/Result.h"

namespace scourlet::signtool {

// The text of `path`; nothing, with `error` naming `what`, the file (as
// `named` when given) and the system's reason, when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path, std::string_view what,
                                    std::string& error, const std::filesystem::path& named = {});

struct OutputFile {
    std::filesystem::path path;
    std::string_view bytes;
};

// The output tree of a signing run, locked for the whole run: the folder
// itself is locked (no file is made), and each folder it lies in shared, so
// that runs on the tree, on a folder inside it or on a folder it lies in
// exclude each other.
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
    // signing run is under way on the tree <folder> ..."), or when the folder
    // cannot be made, opened or locked, having changed nothing in the tree.
    static Result<LockedTree, std::string> lock(const std::filesystem::path& outFolder);

    // The folder as the command line gave it.
    const std::filesystem::path& folder() const { return folder_; }

    // `inside`, a path in the tree, as messages name it (see pathText()).
    std::string shown(const std::filesystem::path& inside) const;

    // The text of the file `inside`, as readFile() gives it.
    std::optional<std::string> read(const std::filesystem::path& inside, std::string_view what,
                                    std::string& error) const;

    // Writes the files (paths in the tree) so that either every one holds its
    // new bytes or none has changed: each is written beside its place first,
    // and only once all are written are they renamed in, in the order given,
    // so the last one should be the file that makes the others count (a
    // manifest). When one cannot be renamed in, those renamed before it get
    // their previous bytes back (or go, when they had none). Why it failed,
    // naming the file and the system's reason, whether everything is as it
    // was, and whether the folder was taken away by its name meanwhile.
    std::optional<std::string> writeTogether(const std::vector<OutputFile>& files) const;

    // Makes the folder `inside` and its missing parents; the folders it made,
    // outermost first (not those another process made meanwhile). Fails,
    // having made none, when a file stands where one of them goes or one
    // cannot be made, naming it.
    Result<std::vector<std::filesystem::path>, std::string> makeFolders(
        const std::filesystem::path& inside) const;

    // Why the folder as the command line gave it no longer names the tree
    // this run locked and wrote (it was moved, removed or replaced while the
    // run went on); nothing while it does.
    std::optional<std::string> movedAway() const;

    LockedTree(LockedTree&& other) noexcept;
    LockedTree& operator=(LockedTree&&) = delete;
    ~LockedTree();

private:
    LockedTree(FileLock lock, std::filesystem::path folder, int startFolder);
    // Whether folder() still names the folder locked.
    bool stillNamed() const;
    std::optional<std::string> writeAll(const std::vector<OutputFile>& files) const;

    FileLock lock_;
    std::filesystem::path folder_;
    // The working folder the run began in, to which folder_ may be relative.
    int startFolder_ = -1;
};

// Removes from `folder` (in the tree a LockedTree works in) the temporary
// files that LockedTree::writeTogether() makes for the files named `names`
// there (".<name>.XXXXXX") and that a run which did not finish left behind;
// nothing else. Call it only while holding the tree's lock, once this run's
// own files are in place.
void removeLeftTemporaries(const std::filesystem::path& folder,
                           const std::vector<std::string_view>& names);

// The names of those temporary files in `folder`, in order.
std::vector<std::string> leftTemporaries(const std::filesystem::path& folder,
                                         const std::vector<std::string_view>& names);

// Removes the folders makeFolders() made, innermost first, as far as they
// are empty.
void removeFolders(const std::vector<std::filesystem::path>& made);

// Whether `path` lies in the source tree the tool was built from.
bool isInsideSourceTree(const std::filesystem::path& path);

}  // namespace scourlet::signtool
