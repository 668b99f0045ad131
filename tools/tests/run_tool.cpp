/*
 * Starts the tool in a child process with its standard input, output and error joined to three
 * pipes, then in one poll loop feeds the input string while draining both output streams, and at
 * the end reaps the child for its exit status. Feeding and draining together matters: a child that
 * fills one output pipe while the parent waits on another would leave both blocked. Failure to
 * create the pipes, fork or poll stops the test program through fatal.
 */
#include "run_tool.hpp"

#include "loom/core/fatal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace loom::test {

ToolRun run_loom(const std::vector<std::string>& args, const std::string& input) {
    int in[2], out[2], err[2];
    // O_CLOEXEC closes every pipe end in the child at exec; only the three copies made onto
    // descriptors 0 to 2 survive, because dup2 does not carry the flag over.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        fatal("run_loom: pipe failed");
    // With SIGPIPE ignored, writing to a child that has already exited makes write fail instead of
    // killing the test process, and the loop then closes the input pipe.
    std::signal(SIGPIPE, SIG_IGN);
    const pid_t pid = ::fork();
    if (pid < 0) fatal("run_loom: fork failed");
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        std::vector<char*> argv;
        std::string program = LOOM_TOOL_PATH;
        argv.push_back(program.data());
        // execv takes mutable char pointers, so the arguments are copied into strings that the
        // child owns.
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);

    ToolRun run;
    std::size_t written = 0;
    int to_child = in[1];
    // With nothing to send, the input is closed at once, so the child reads end of file straight
    // away.
    if (input.empty()) {
        ::close(to_child);
        to_child = -1;
    }
    bool out_open = true, err_open = true;
    char buffer[65536];
    while (out_open || err_open || to_child >= 0) {
        pollfd fds[3];
        nfds_t n = 0;
        if (out_open) fds[n++] = {out[0], POLLIN, 0};
        if (err_open) fds[n++] = {err[0], POLLIN, 0};
        if (to_child >= 0) fds[n++] = {to_child, POLLOUT, 0};
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            fatal("run_loom: poll failed");
        }
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == to_child) {
                // A partial write only advances `written`; the remaining bytes go out on later
                // passes, whenever poll reports the pipe writable again.
                const ssize_t w = ::write(to_child, input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                if (w < 0 || written == input.size()) {
                    ::close(to_child);
                    to_child = -1;
                }
                continue;
            }
            const ssize_t r = ::read(fds[i].fd, buffer, sizeof buffer);
            if (r > 0) {
                (fds[i].fd == out[0] ? run.out : run.err).append(buffer, static_cast<std::size_t>(r));
            } else if (r == 0 || errno != EINTR) {
                if (fds[i].fd == out[0])
                    out_open = false;
                else
                    err_open = false;
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    // waitpid is retried while a signal interrupts it, so the status is always collected.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) run.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

} // namespace loom::test
