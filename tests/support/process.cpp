/*
 * Runs a program as a child process whose standard input, output and error are fresh temporary
 * files, and returns its exit status and what it printed. runProcess does all of this in one call
 * and can also give stdin from a named file, make stdout a pipe nobody reads, or send a signal
 * after a delay or once a given piece of output appears. startProcess and waitProcess split the
 * start from the collection, so a test can act while the child runs, and can pass extra
 * environment. collect waits, reads the output files, removes the three temporary files and sets
 * pid to -1.
 */
#include "support/process.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace divanel::tests {

namespace {

// mkstemp creates the file with a unique name and opens it. The write loop continues after partial
// writes, and the caller gets the path and must remove the file.
std::string tempFile(const std::string& content) {
    char name[] = "/tmp/divanel-test-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t put = write(fd, content.data() + done, content.size() - done);
        if (put <= 0) {
            throw std::runtime_error("write failed");
        }
        done += static_cast<std::size_t>(put);
    }
    close(fd);
    return name;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// In the child: standard input, output and error from the given descriptors, each NAME=VALUE
// of environment added, then the program. Never returns.
[[noreturn]] void execChild(const std::string& program, const std::vector<std::string>& args,
                            int in, int out, int err, const std::vector<std::string>& environment) {
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const std::string& variable : environment) {
        putenv(const_cast<char*>(variable.c_str())); // this child's own copy, until exec
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    // execv does no PATH search, so program must be a path. If exec fails, _exit(127) ends the
    // child without flushing the stdio buffers copied from the parent.
    execv(program.c_str(), argv.data());
    _exit(127);
}

// Waits for the child, then reads what it printed and removes its files.
ProcessResult collect(RunningProcess& process) {
    int raw = 0;
    waitpid(process.pid, &raw, 0);
    ProcessResult result;
    // A child ended by a signal is reported as 128 plus the signal number, as shells report it:
    // SIGTERM (15) gives 143.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    result.out = slurp(process.out);
    result.err = slurp(process.err);
    // Only the three temporary files are removed; a file given as options.stdinPath is left in
    // place.
    for (const std::string* file : {&process.in, &process.out, &process.err}) {
        std::remove(file->c_str());
    }
    // Marks the process as collected.
    process.pid = -1;
    return result;
}

} // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const ProcessOptions& options) {
    // Files rather than pipes: nothing can block, however much the child reads or writes.
    RunningProcess process{-1, tempFile(input), tempFile(""), tempFile("")};
    int closedPipe[2] = {-1, -1};
    if (options.closedStdout && pipe(closedPipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (options.closedStdout) {
        close(closedPipe[0]); // nobody will ever read: writes fail with EPIPE
    }
    process.pid = fork();
    if (process.pid == 0) {
        const int i = options.stdinPath.empty()
                          ? open(process.in.c_str(), O_RDONLY)
                          : open(options.stdinPath.c_str(), options.stdinFlags);
        const int o =
            options.closedStdout ? closedPipe[1] : open(process.out.c_str(), O_WRONLY | O_TRUNC);
        execChild(program, args, i, o, open(process.err.c_str(), O_WRONLY | O_TRUNC), {});
    }
    if (process.pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (options.closedStdout) {
        // The parent closes its copy of the write end, so the child holds the only writer.
        close(closedPipe[1]);
    }
    if (options.signal != 0) {
        // Sleeps for delayMs first, then checks the output file every 10 ms for up to 30 000 ms.
        // If the text never appears, the signal is sent anyway when the wait ends.
        usleep(static_cast<useconds_t>(options.delayMs) * 1000U);
        // On a loaded machine the child may need a while to get there.
        for (int waited = 0; !options.signalAfterOutput.empty() && waited < 30'000; waited += 10) {
            if (slurp(process.out).find(options.signalAfterOutput) != std::string::npos) {
                break;
            }
            usleep(10'000);
        }
        kill(process.pid, options.signal);
    }
    return collect(process);
}

// Returns as soon as the child is forked. The caller must pass the result to waitProcess to reap
// the child and get its output; each entry of environment is a NAME=VALUE string.
RunningProcess startProcess(const std::string& program, const std::vector<std::string>& args,
                            const std::string& input, const std::vector<std::string>& environment) {
    RunningProcess process{-1, tempFile(input), tempFile(""), tempFile("")};
    process.pid = fork();
    if (process.pid == 0) {
        execChild(program, args, open(process.in.c_str(), O_RDONLY),
                  open(process.out.c_str(), O_WRONLY | O_TRUNC),
                  open(process.err.c_str(), O_WRONLY | O_TRUNC), environment);
    }
    if (process.pid < 0) {
        throw std::runtime_error("fork failed");
    }
    return process;
}

ProcessResult waitProcess(RunningProcess& process) {
    return collect(process);
}

} // namespace divanel::tests
