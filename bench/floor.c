/* The floor for reading a collection: every *.LBL file of a folder opened,
 * read whole and closed, nothing else (optionally one search of the bytes,
 * folded to lower case, for a word), on one thread or several.
 * Usage: floor [-j THREADS] [-s WORD] FOLDER
 * Prints the number of files read (and of files holding the word). */
#define _GNU_SOURCE
#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

static char **names;
static size_t count;
static const char *word;
static size_t word_len;
static int dir_fd;

struct part {
  size_t from, to, read, hits;
};

static void *reader(void *arg) {
  struct part *p = arg;
  char buf[65536];
  for (size_t i = p->from; i < p->to; ++i) {
    int fd = openat(dir_fd, names[i], O_RDONLY);
    if (fd < 0) continue;
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n < 0) continue;
    p->read++;
    if (word) {
      for (ssize_t k = 0; k < n; ++k) buf[k] = (char)tolower((unsigned char)buf[k]);
      if (memmem(buf, (size_t)n, word, word_len)) p->hits++;
    }
  }
  return NULL;
}

int main(int argc, char **argv) {
  int threads = 1, opt;
  while ((opt = getopt(argc, argv, "j:s:")) != -1) {
    if (opt == 'j') threads = atoi(optarg);
    else if (opt == 's') word = optarg;
    else return 2;
  }
  if (optind >= argc || threads < 1) return 2;
  if (word) word_len = strlen(word);
  DIR *d = opendir(argv[optind]);
  if (!d) return 1;
  dir_fd = dirfd(d);
  size_t room = 1024;
  names = malloc(room * sizeof *names);
  for (struct dirent *e; (e = readdir(d));) {
    size_t n = strlen(e->d_name);
    if (n < 5 || strcasecmp(e->d_name + n - 4, ".lbl") != 0) continue;
    if (count == room) names = realloc(names, (room *= 2) * sizeof *names);
    names[count++] = strdup(e->d_name);
  }
  pthread_t t[256];
  struct part parts[256];
  if (threads > 256) threads = 256;
  for (int k = 0; k < threads; ++k) {
    parts[k] = (struct part){count * k / threads, count * (k + 1) / threads, 0, 0};
    pthread_create(&t[k], NULL, reader, &parts[k]);
  }
  size_t read_total = 0, hits = 0;
  for (int k = 0; k < threads; ++k) {
    pthread_join(t[k], NULL);
    read_total += parts[k].read;
    hits += parts[k].hits;
  }
  printf("%zu files read", read_total);
  if (word) printf(", %zu hold \"%s\"", hits, word);
  printf("\n");
  return 0;
}
