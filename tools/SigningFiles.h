// Reading and writing the files the signing tool is given and makes, and
// where it will not put secrets.
//
//   std::string error;
//   const auto text = readFile(path, "the catalog", error);
//   if (!text) return fail(error);   // "could not read the catalog <path>: <reason>"
//   auto lock = lockTree(outFolder);  // held until the run ends
//   if (!lock) return fail(lock.error());
//   if (auto failed = writeFilesTogether({{payloadFile, payload}, {manifestFile, manifest}}))
//       return fail(*failed);        // all files written, or none changed
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ScourletCore/platform/FileLock.h"
#include "ScourletCore/platform/Result.h"

namespace scourlet::signtool {

// The text of `path`; nothing, with `error` naming `what`, the file and the
// system's reason, when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path, std::string_view what,
                                    std::string& error);

// Takes the lock of the output tree `outFolder` for this run, making the
// folder and its missing parents first: the folder itself is locked, no file
// is made, so that a run on the tree, on a folder inside it or on a folder it
// lies in exclude each other. Does not wait: fails at once when another run
// holds it ("another signing run is under way on the tree <folder> ..."), or
// when the folder cannot be made or opened, having changed nothing in the
// tree.
Result<FileLock, std::string> lockTree(const std::filesystem::path& outFolder);

struct OutputFile {
    std::filesystem::path path;
    std::string_view bytes;
};

// Writes the files so that either every one holds its new bytes or none has
// changed: each is written beside its place first, and only once all are
// written are they renamed in, in the order given, so the last one should be
// the file that makes the others count (a manifest). When one cannot be
// renamed in, those renamed before it get their previous bytes back (or go,
// when they had none). Why it failed, naming the file and the system's
// reason, and whether everything is as it was.
std::optional<std::string> writeFilesTogether(const std::vector<OutputFile>& files);

// Removes from `folder` the temporary files that writeFilesTogether() makes
// for the files named `names` there (".<name>.XXXXXX") and that a run which
// did not finish left behind; nothing else. Call it only while holding the
// tree's lock, once this run's own files are in place.
void removeLeftTemporaries(const std::filesystem::path& folder,
                           const std::vector<std::string_view>& names);

// Makes `folder` and its missing parents; the folders it made, outermost
// first (not those another process made meanwhile). Fails, having made none,
// when a file stands where one of them goes or one cannot be made, naming it.
Result<std::vector<std::filesystem::path>, std::string> makeFolders(
    const std::filesystem::path& folder);

// Removes the folders makeFolders() made, innermost first, as far as they
// are empty.
void removeFolders(const std::vector<std::filesystem::path>& made);

// Whether `path` lies in the source tree the tool was built from.
bool isInsideSourceTree(const std::filesystem::path& path);

}  // namespace scourlet::signtool
