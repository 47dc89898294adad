/* measure: runs a command once as a whole process, its output thrown away, and
 * appends "WALL_MS MAX_RSS_KB EXIT" to a file; bench/run takes medians of these.
 *
 *   measure OUTFILE COMMAND [ARG ...]
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: measure OUTFILE COMMAND [ARG ...]\n");
    return 2;
  }
  struct timespec T0, T1;
  clock_gettime(CLOCK_MONOTONIC, &T0);
  pid_t Pid = fork();
  if (Pid < 0) return 1;
  if (Pid == 0) {
    int Null = open("/dev/null", O_WRONLY);
    if (Null >= 0) {
      dup2(Null, 1);
      dup2(Null, 2);
    }
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int Status = 0;
  struct rusage Use;
  if (wait4(Pid, &Status, 0, &Use) != Pid) return 1;
  clock_gettime(CLOCK_MONOTONIC, &T1);
  double Ms = (double)(T1.tv_sec - T0.tv_sec) * 1e3 + (double)(T1.tv_nsec - T0.tv_nsec) / 1e6;
  FILE* Out = fopen(argv[1], "a");
  if (!Out) return 1;
  fprintf(Out, "%.3f %ld %d\n", Ms, Use.ru_maxrss, WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status));
  fclose(Out);
  return 0;
}
