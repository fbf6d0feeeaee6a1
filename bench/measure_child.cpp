// Runs one command and prints its wall time, peak resident memory and CPU
// time (user and system):
//   measure_child [--cpus LIST] OUT_FILE COMMAND [ARGS...]
//     ->  "<seconds> <peak KiB> <CPU seconds>"
// Standard input and error go to /dev/null, standard output to OUT_FILE.
// --cpus (a comma-separated list of processor numbers) keeps the command on
// those processors. Linux counts a process's memory at exec into its peak,
// so measuring from this small process (and not from the benchmark, which
// holds every input in memory) keeps the figure close to the command's own.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  int first = 1;
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  bool pinned = false;
  if (argc > 2 && std::strcmp(argv[1], "--cpus") == 0) {
    for (char* item = std::strtok(argv[2], ","); item != nullptr; item = std::strtok(nullptr, ",")) {
      CPU_SET(std::atoi(item), &cpus);
    }
    pinned = true;
    first = 3;
  }
  if (argc < first + 2) return 2;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = fork();
  if (pid == 0) {
    if (pinned && sched_setaffinity(0, sizeof cpus, &cpus) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(argv[first], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execvp(argv[first + 1], argv + first + 1);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double seconds =
      static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("%.6f %ld %.6f\n", seconds, usage.ru_maxrss, cpu);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
