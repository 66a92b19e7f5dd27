// The built scourlet-native-host program, started as a browser starts it.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScourletCore/platform/Json.h"
#include "support/TempDir.h"

extern char** environ;

namespace scourlet::nativehost {
namespace {

using scourlet::testing::readFile;
using scourlet::testing::TempDir;

std::string frame(std::string_view body) {
    const auto length = static_cast<std::uint32_t>(body.size());
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &length, 4);
    return bytes + std::string(body);
}

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// What Firefox passes: the manifest path and the extension id.
const std::vector<std::string> kFirefoxArguments = {
    "/usr/lib/mozilla/native-messaging-hosts/com.morrowgate.scourlet.json",
    "scourlet@morrowgate.com"};

// Runs the host with `arguments`, `input` on standard input (then closed) and
// `extraEnvironment`.
ProgramRun runHost(const std::string& input, const std::vector<std::string>& extraEnvironment,
                   std::vector<std::string> arguments = kFirefoxArguments) {
    // The extra entries go ahead of the inherited ones, so a lookup that scans from the front, as
    // getenv does, finds a test's value before any inherited value of the same name.
    std::vector<std::string> environment(extraEnvironment);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    // envp holds pointers into environment's strings, so environment must stay alive and unchanged
    // until posix_spawn has copied them.
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    // Index 0 of each pipe is the read end and 1 the write end. O_CLOEXEC keeps the test's ends
    // out of the child, and the dup2 actions clear that flag only on descriptors 0 to 2. Without
    // it the child would hold in[1] itself and never see end of input.
    int in[2], out[2], err[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The program path comes from a build-time macro. It is copied into a mutable string because
    // argv needs char* entries; argv[0] is that path and the given arguments follow.
    std::string program = SCOURLET_NATIVE_HOST_PROGRAM;
    std::vector<char*> argv{program.data()};
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The test closes the child's ends. If it kept out[1] or err[1] open, those pipes would never
    // reach end of file and the loop below would wait until the timeout.
    close(in[0]);
    close(out[1]);
    close(err[1]);

    // Input, output and errors at once, so that no pipe fills up and stalls the host.
    ProgramRun run;
    std::string_view pending = input;
    // With nothing to send, standard input is closed at once so the host sees end of input
    // immediately.
    if (pending.empty()) {
        close(in[1]);
        in[1] = -1;
    }
    bool outOpen = true, errOpen = true;
    // The loop runs until both output pipes report end of file, which happens once the host has
    // closed them or exited.
    while (outOpen || errOpen) {
        std::vector<pollfd> fds;
        if (in[1] >= 0)
            fds.push_back({in[1], POLLOUT, 0});
        if (outOpen)
            fds.push_back({out[0], POLLIN, 0});
        if (errOpen)
            fds.push_back({err[0], POLLIN, 0});
        // Ten seconds (the poll timeout is in milliseconds) with no descriptor ready counts as a
        // stall. The host is killed so that waitpid below cannot block forever.
        if (poll(fds.data(), fds.size(), 10000) <= 0) {
            ADD_FAILURE() << "the host stalled";
            kill(pid, SIGKILL);
            break;
        }
        // revents may hold POLLHUP or POLLERR rather than POLLIN; the read then returns 0 or -1,
        // which closes that stream.
        for (const auto& p : fds) {
            if (p.revents == 0)
                continue;
            // Input is sent in pieces of at most 4096 bytes, so each turn returns to poll and the
            // host's replies keep being drained while it reads.
            if (p.fd == in[1]) {
                const ssize_t n =
                    write(in[1], pending.data(), std::min<std::size_t>(pending.size(), 4096));
                if (n > 0)
                    pending.remove_prefix(static_cast<std::size_t>(n));
                // A failed write or a fully sent input closes the write end, which is what the
                // host takes as end of input.
                if (n <= 0 || pending.empty()) {
                    close(in[1]);
                    in[1] = -1;
                }
                continue;
            }
            char buffer[4096];
            const ssize_t n = read(p.fd, buffer, sizeof buffer);
            // A return of 0 is end of file and a negative one an error; either ends that stream.
            if (n <= 0) {
                (p.fd == out[0] ? outOpen : errOpen) = false;
            } else {
                (p.fd == out[0] ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    // in[1] is still open here only when the loop left early after a stall.
    if (in[1] >= 0)
        close(in[1]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A host ended by a signal, as after the SIGKILL above, reports -1 rather than an exit code.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Splits standard output back into frames. It stops at a header shorter than 4 bytes, a length
// longer than the bytes left, or a body that is not JSON. The EXPECT below then fails unless every
// byte was used. Example: the 6 bytes of frame("{}") give one empty object and leave nothing
// behind.
std::vector<Json> frames(std::string_view stream) {
    std::vector<Json> out;
    while (stream.size() >= 4) {
        std::uint32_t length = 0;
        std::memcpy(&length, stream.data(), 4);
        // The subtraction cannot wrap, because the loop condition guarantees at least 4 bytes.
        if (stream.size() - 4 < length)
            break;
        auto parsed = parseJson(stream.substr(4, length));
        if (!parsed)
            break;
        out.push_back(*parsed);
        stream.remove_prefix(4 + length);
    }
    EXPECT_TRUE(stream.empty()) << "standard output holds more than whole frames";
    return out;
}

// An empty directory as the resource bundle leaves the host with no rules. It must still answer
// all three frames and keep "not json" as an error reply rather than stopping. Status 0 follows
// because the input ends on a frame boundary. The warning goes to standard error so that standard
// output stays pure frames.
TEST(NativeHostProgram, WithoutRulesItStillAnswersOnlyInFramesAndWarnsOnStandardError) {
    TempDir emptyBundle;
    const std::string input =
        frame(R"({"action":"cleanURL","url":"https://example.com/?utm_source=x"})") +
        frame(R"({"action":"getXRedirectChoice"})") + frame("not json");
    const ProgramRun run =
        runHost(input, {"SCOURLET_RESOURCE_BUNDLE=" + emptyBundle.path().string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(frames(run.out), (std::vector<Json>{{{"cleaned", false}},
                                                  {{"ok", true}, {"choice", "off"}},
                                                  {{"error", "Message not JSON"}}}));
    EXPECT_NE(run.err.find("Warning: Could not load bundled rules"), std::string::npos) << run.err;
}

// A value the host cannot read, as browsers send a broken JavaScript string
// ("\ud800") or a deeply nested object, is answered by the action as a value
// of the wrong type; the other keys are read as sent.
TEST(NativeHostProgram, ValuesItCannotReadGetTheActionsOwnAnswer) {
    // Forty opening brackets then forty closing ones make an array nested 40 deep, which the host
    // cannot read. The second request still cleans because only the "x" key holds it.
    const std::string deep = std::string(40, '[') + std::string(40, ']');
    const std::string input =
        frame(R"({"action":"cleanURL","url":"https://example.com/?utm_source=\ud800&id=1"})") +
        frame(R"({"action":"cleanURL","url":"https://example.com/?utm_source=x&id=1","x":)" + deep +
              "}") +
        frame(R"({"action":"setDomainDisabled","disabled":true,"host":"a\udc00.example"})") +
        frame(R"({"action":"buildMissedReport","note":"\ud83d","originalURL":)" + deep + "}");
    // No extra environment means the shipped rules are loaded.
    const ProgramRun run = runHost(input, {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(frames(run.out),
              (std::vector<Json>{{{"cleaned", false}},
                                 {{"cleaned", true},
                                  {"cleanedURL", "https://example.com/?id=1"},
                                  {"paramsRemoved", 1},
                                  {"removedQueryParameters", {"utm_source"}}},
                                 {{"ok", false}, {"error", "Missing host or disabled flag"}},
                                 {{"ok", false}, {"error", "Missing originalURL"}}}));
}

// frame("{}").substr(0, 3) keeps only 3 of the 4 length bytes. The host answers the whole first
// frame, then ends with status 1 on the cut-off header.
TEST(NativeHostProgram, CleansWithTheShippedRulesAndEndsOnATruncatedFrame) {
    const std::string input =
        frame(R"({"action":"cleanURL","url":"https://example.com/?utm_source=x&id=1"})") +
        frame("{}").substr(0, 3);
    const ProgramRun run = runHost(input, {});
    EXPECT_EQ(run.status, 1);
    const auto replies = frames(run.out);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["cleanedURL"], "https://example.com/?id=1");
}

TEST(NativeHostProgram, HelpIsPrintedForAPersonInsteadOfServingMessages) {
    const std::string input =
        frame(R"({"action":"cleanURL","url":"https://example.com/?utm_source=x"})");
    // Each option replaces the browser's arguments. The host prints usage and does not answer the
    // valid frame waiting on its input, and it writes nothing to standard error.
    for (const std::string option : {"--help", "-h"}) {
        const ProgramRun run = runHost(input, {}, {option});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.out.starts_with("Usage: scourlet-native-host\n")) << run.out;
        EXPECT_NE(run.out.find("com.morrowgate.scourlet.json"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
}

TEST(NativeHostProgram, BuildTreeManifestsNameTheProgram) {
    // The manifest directory comes from the build, as the program path does. The Firefox manifest
    // must point at the same program path.
    const std::string dir = SCOURLET_NATIVE_HOST_MANIFEST_DIR;
    auto firefox = parseJson(readFile(dir + "/firefox/com.morrowgate.scourlet.json"));
    ASSERT_TRUE(firefox);
    EXPECT_EQ((*firefox)["name"], "com.morrowgate.scourlet");
    EXPECT_EQ((*firefox)["type"], "stdio");
    EXPECT_EQ((*firefox)["path"], SCOURLET_NATIVE_HOST_PROGRAM);
    EXPECT_TRUE((*firefox)["allowed_extensions"].is_array());
    EXPECT_EQ((*firefox)["allowed_extensions"].size(), 1u);
    // A Chromium manifest only with a Chromium extension id (./run's tree has none).
    const std::string chromiumFile = dir + "/chromium/com.morrowgate.scourlet.json";
    // Comparing the file's presence with the id's presence checks both ways: there is no Chromium
    // manifest without an id, and none is missing when an id exists.
    EXPECT_EQ(std::filesystem::exists(chromiumFile),
              !std::string_view(SCOURLET_CHROMIUM_EXTENSION_ID).empty());
    if (std::filesystem::exists(chromiumFile)) {
        auto chromium = parseJson(readFile(chromiumFile));
        ASSERT_TRUE(chromium);
        EXPECT_EQ((*chromium)["path"], SCOURLET_NATIVE_HOST_PROGRAM);
        EXPECT_TRUE((*chromium)["allowed_origins"][0].get<std::string>().starts_with(
            "chrome-extension://"));
    }
}

}  // namespace
}  // namespace scourlet::nativehost
