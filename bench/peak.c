/* Runs a command and prints its wall time in seconds and its peak
 * resident memory in kB ("0.123 4567"), measured from a small parent so
 * that the parent's own memory never counts as the child's.
 * Usage: peak OUTFILE COMMAND [ARG...] (standard output and errors of
 * the command go to /dev/null; the exit status is the command's). */
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 3) return 2;
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage use;
  wait4(pid, &status, 0, &use);
  clock_gettime(CLOCK_MONOTONIC, &b);
  FILE *out = fopen(argv[1], "w");
  if (!out) return 2;
  fprintf(out, "%.6f %ld\n", (double)(b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9, use.ru_maxrss);
  fclose(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
