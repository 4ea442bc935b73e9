/* Runs a command and prints its wall time in seconds and its peak
 * resident memory in kB ("0.123 4567"), measured from a small parent so
 * that the parent's own memory never counts as the child's.
 * Usage: peak OUTFILE [-o null|pipe|PATH] COMMAND [ARG...]
 * The command's standard output goes where -o says: /dev/null (the
 * default), a pipe this program reads and drops as fast as the kernel
 * hands it over (as a reader at the other end of a shell's pipe would),
 * or a new regular file PATH (made before the clock starts; a file
 * already there is removed first). Its errors go to /dev/null; the exit
 * status is the command's. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 3) return 2;
  const char *to = "null";
  int first = 2;
  if (strcmp(argv[2], "-o") == 0) {
    if (argc < 5) return 2;
    to = argv[3];
    first = 4;
  }
  int out = -1, pipe_fd[2] = {-1, -1};
  if (strcmp(to, "null") == 0) {
    out = open("/dev/null", O_WRONLY);
  } else if (strcmp(to, "pipe") == 0) {
    if (pipe(pipe_fd) != 0) return 2;
    out = pipe_fd[1];
  } else {
    unlink(to);
    out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (out < 0) return 2;
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(out, 1);
    dup2(null, 2);
    if (pipe_fd[0] >= 0) close(pipe_fd[0]);
    execvp(argv[first], argv + first);
    _exit(127);
  }
  if (pipe_fd[0] >= 0) {
    close(pipe_fd[1]);
    static char buffer[1 << 20];
    while (read(pipe_fd[0], buffer, sizeof buffer) > 0) {
    }
  }
  int status = 0;
  struct rusage use;
  wait4(pid, &status, 0, &use);
  clock_gettime(CLOCK_MONOTONIC, &b);
  FILE *figures = fopen(argv[1], "w");
  if (!figures) return 2;
  fprintf(figures, "%.6f %ld\n", (double)(b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9, use.ru_maxrss);
  fclose(figures);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
