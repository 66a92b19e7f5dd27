/*
 * Runs a built program without a shell. startProgram opens the output file and builds argv before
 * fork(). The child sends both stdout and stderr to that file, may keep one descriptor of the
 * parent open across exec, and may lower its own file-size limit before execv. Any failure in the
 * child before exec ends it with status 127. waitForProgram reaps the program, and runProgram does
 * both steps.
 */
#include "support/ProgramRun.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace scourlet::testing {

pid_t startProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& output,
                   std::optional<std::uint64_t> fileSizeLimit, int passedDescriptor) {
    // O_CLOEXEC closes this descriptor at exec, while the dup2 copies made for stdout and stderr
    // are not close-on-exec and stay open.
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        return -1;
    }
    // Everything the child needs is made before fork(): after it, only
    // async-signal-safe calls until exec.
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        // These pointers point into words, so words must not grow or change until execv has run.
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::dup2(out, STDOUT_FILENO) < 0 || ::dup2(out, STDERR_FILENO) < 0) {
            ::_exit(127);
        }
        // Clearing FD_CLOEXEC in the child alone keeps the descriptor through exec there, while
        // this process keeps its own flag as it was.
        if (passedDescriptor >= 0 && ::fcntl(passedDescriptor, F_SETFD, 0) != 0) {
            ::_exit(127);
        }
        if (fileSizeLimit) {
            // Ignored, the signal leaves the write to fail with EFBIG, and
            // the ignoring survives exec.
            ::signal(SIGXFSZ, SIG_IGN);
            // Setting the hard limit to the same value means the program cannot raise the limit
            // again.
            const rlimit limit{*fileSizeLimit, *fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                ::_exit(127);
            }
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out);
    // The output file is closed in the parent whether or not fork succeeded.
    return pid < 0 ? -1 : pid;
}

int waitForProgram(pid_t pid) {
    if (pid < 0) {
        return -1;
    }
    int status = 0;
    // Waiting resumes after an interrupting signal. Any other error gives -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    // A program ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& output, std::optional<std::uint64_t> fileSizeLimit) {
    // If the start fails, waitForProgram(-1) returns -1 without waiting.
    return waitForProgram(startProgram(program, arguments, output, fileSizeLimit));
}

}  // namespace scourlet::testing
