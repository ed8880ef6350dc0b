// Runs a command and writes the processor seconds it used (user and
// system, its waited-for children included) to a file, to the
// microsecond, and the page faults it took that read nothing from the
// disk (minor faults): "USER_SYSTEM_FAULTS".  The benchmark scripts time a run with it
// when it is built; /usr/bin/time gives only hundredths, too coarse for a
// run of a twentieth of a second.  Standard input and output pass through;
// the exit status is the command's.
//   cpu_time OUTFILE command [arguments...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: cpu_time OUTFILE command [arguments...]\n");
        return 2;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("cpu_time: fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::perror("cpu_time: exec");
        _exit(127);
    }
    int status = 0;
    rusage use{};
    while (wait4(child, &status, 0, &use) < 0) {
        if (errno != EINTR) {
            std::perror("cpu_time: wait");
            return 2;
        }
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror("cpu_time: output file");
        return 2;
    }
    auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    std::fprintf(out, "%.6f_%.6f_%ld\n", secs(use.ru_utime), secs(use.ru_stime), use.ru_minflt);
    std::fclose(out);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
