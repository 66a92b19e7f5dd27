#include "support/RefusedRun.h"

#include <gtest/gtest.h>

#include "support/FolderSnapshot.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace scourlet::testing {

void expectRefusedChangingNothing(const std::filesystem::path& program,
                                  const std::vector<std::string>& arguments,
                                  const std::filesystem::path& output, const std::string& says,
                                  const std::filesystem::path& tree) {
    const auto before = folderSnapshot(tree);
    EXPECT_EQ(runProgram(program, arguments, output), 1);
    EXPECT_EQ(readFile(output), says);
    EXPECT_EQ(folderSnapshot(tree), before);
}

}  // namespace scourlet::testing
