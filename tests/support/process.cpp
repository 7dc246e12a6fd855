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

} // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const ProcessOptions& options) {
    // Files rather than pipes: nothing can block, however much the child reads or writes.
    const std::string in = tempFile(input);
    const std::string out = tempFile("");
    const std::string err = tempFile("");
    int closedPipe[2] = {-1, -1};
    if (options.closedStdout && pipe(closedPipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (options.closedStdout) {
        close(closedPipe[0]); // nobody will ever read: writes fail with EPIPE
    }
    const pid_t child = fork();
    if (child == 0) {
        const int i = options.stdinPath.empty()
                          ? open(in.c_str(), O_RDONLY)
                          : open(options.stdinPath.c_str(), options.stdinFlags);
        const int o = options.closedStdout ? closedPipe[1] : open(out.c_str(), O_WRONLY | O_TRUNC);
        const int e = open(err.c_str(), O_WRONLY | O_TRUNC);
        dup2(i, 0);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (options.closedStdout) {
        close(closedPipe[1]);
    }
    if (options.signal != 0) {
        usleep(static_cast<useconds_t>(options.delayMs) * 1000U);
        // On a loaded machine the child may need a while to get there.
        for (int waited = 0; !options.signalAfterOutput.empty() && waited < 30'000; waited += 10) {
            if (slurp(out).find(options.signalAfterOutput) != std::string::npos) {
                break;
            }
            usleep(10'000);
        }
        kill(child, options.signal);
    }
    int raw = 0;
    waitpid(child, &raw, 0);
    ProcessResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    result.out = slurp(out);
    result.err = slurp(err);
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(err.c_str());
    return result;
}

RunningProcess startProcess(const std::string& program, const std::vector<std::string>& args,
                            const std::string& input, const std::vector<std::string>& environment) {
    RunningProcess process;
    process.in = tempFile(input);
    process.out = tempFile("");
    process.err = tempFile("");
    process.pid = fork();
    if (process.pid == 0) {
        const int i = open(process.in.c_str(), O_RDONLY);
        const int o = open(process.out.c_str(), O_WRONLY | O_TRUNC);
        const int e = open(process.err.c_str(), O_WRONLY | O_TRUNC);
        dup2(i, 0);
        dup2(o, 1);
        dup2(e, 2);
        for (const std::string& variable : environment) {
            putenv(const_cast<char*>(variable.c_str())); // this child's own copy, until exec
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (process.pid < 0) {
        throw std::runtime_error("fork failed");
    }
    return process;
}

ProcessResult waitProcess(RunningProcess& process) {
    int raw = 0;
    waitpid(process.pid, &raw, 0);
    ProcessResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    result.out = slurp(process.out);
    result.err = slurp(process.err);
    for (const std::string* file : {&process.in, &process.out, &process.err}) {
        std::remove(file->c_str());
    }
    process.pid = -1;
    return result;
}

} // namespace divanel::tests
