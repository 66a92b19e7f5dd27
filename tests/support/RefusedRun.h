// Checks a program that must refuse its command line and leave a folder as it
// was, byte for byte.
//
//   SCOPED_TRACE(c.name);
//   expectRefusedChangingNothing(tool, arguments, dir / "log.txt",
//                                "scourlet-sign-catalog: version ... is below ...\n", out);
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace scourlet::testing {

// Runs `program` with `arguments` (standard output and error into `output`)
// and expects status 1, exactly `says` in `output`, and `tree` unchanged.
void expectRefusedChangingNothing(const std::filesystem::path& program,
                                  const std::vector<std::string>& arguments,
                                  const std::filesystem::path& output, const std::string& says,
                                  const std::filesystem::path& tree);

}  // namespace scourlet::testing
