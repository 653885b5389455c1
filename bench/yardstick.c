/* The yardstick for bench/: the least work that puts a board's outputs in
 * place as durably as tallix does, without counting anything. For each
 * directory in run order: its DIR file copied onto the end of the list's
 * temporary file, and its header (832 bytes) written to a temporary file
 * beside the .HDR file. Every 512 headers: one syncfs, then each renamed
 * over its .HDR file, the replaced file held open across the rename and
 * closed by four background threads. At the end: the list's temporary file
 * too, renamed over the list, and every folder renamed into synced.
 *
 * With "-" for LIST (tallix /NL's work): each DIR file read through and
 * dropped, as cat to /dev/null reads it, and only the headers put in place.
 *
 *   yardstick LIST|- DIR-FILES.0 HDR-FILES.0   (NUL-separated host paths) */
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { BATCH = 512, CLOSERS = 4 };
static int closing[2]; /* a pipe of descriptors to close */
static char *names[BATCH], *temps[BATCH];
static int waiting;
static char **folders; /* renamed into, in order; a board keeps a folder's files together */
static int folderCount;

static void *closer(void *unused) {
  int fd;
  (void)unused;
  while (read(closing[0], &fd, sizeof fd) == sizeof fd) close(fd);
  return NULL;
}

static void die(const char *what) { perror(what); exit(1); }

static char *slurp(const char *path, size_t *size) {
  FILE *f = fopen(path, "rb");
  if (!f) die(path);
  char *data = NULL;
  *size = 0;
  FILE *mem = open_memstream(&data, size);
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) fwrite(buffer, 1, got, mem);
  fclose(f);
  fclose(mem);
  return data;
}

static void noteFolder(const char *path) {
  size_t length = strrchr(path, '/') - path;
  const char *last = folderCount ? folders[folderCount - 1] : "";
  if (strlen(last) == length && strncmp(last, path, length) == 0) return;
  folders = realloc(folders, (folderCount + 1) * sizeof *folders);
  folders[folderCount++] = strndup(path, length);
}

static void putInPlace(const char *temp, const char *name) {
  int old = open(name, O_PATH | O_NOFOLLOW);
  if (rename(temp, name) != 0) die(name);
  if (old >= 0 && write(closing[1], &old, sizeof old) != sizeof old) close(old);
  noteFolder(name);
}

static void commitBatch(int anyFd) {
  if (syncfs(anyFd) != 0) die("syncfs");
  for (int i = 0; i < waiting; ++i) {
    putInPlace(temps[i], names[i]);
    free(temps[i]);
  }
  waiting = 0;
}

int main(int argc, char **argv) {
  if (argc != 4) return fprintf(stderr, "usage: yardstick LIST|- DIR-FILES.0 HDR-FILES.0\n"), 2;
  int noList = strcmp(argv[1], "-") == 0;
  if (pipe(closing) != 0) die("pipe");
  pthread_t threads[CLOSERS];
  for (int i = 0; i < CLOSERS; ++i) pthread_create(&threads[i], NULL, closer, NULL);
  size_t dirSize, hdrSize;
  char *dirs = slurp(argv[2], &dirSize), *hdrs = slurp(argv[3], &hdrSize);
  char listTemp[4096], header[832];
  memset(header, 'h', sizeof header);
  snprintf(listTemp, sizeof listTemp, "%s.yard.tmp", argv[1]);
  /* Without a list, the first DIR file stands for the board's file system. */
  int list = noList ? open(dirs, O_RDONLY | O_CLOEXEC)
                    : open(listTemp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (list < 0) die(noList ? dirs : listTemp);
  static char dropped[1 << 17];
  for (char *dir = dirs, *hdr = hdrs; dir < dirs + dirSize && hdr < hdrs + hdrSize;
       dir += strlen(dir) + 1, hdr += strlen(hdr) + 1) {
    int in = open(dir, O_RDONLY | O_CLOEXEC);
    if (in < 0) die(dir);
    if (noList)
      while (read(in, dropped, sizeof dropped) > 0) {}
    else
      while (copy_file_range(in, NULL, list, NULL, 1 << 30, 0) > 0) {}
    close(in);
    char *temp = malloc(strlen(hdr) + 16);
    sprintf(temp, "%s.yard.tmp", hdr);
    int out = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0 || write(out, header, sizeof header) != sizeof header || close(out) != 0) die(temp);
    names[waiting] = hdr;
    temps[waiting++] = temp;
    if (waiting == BATCH) commitBatch(list);
  }
  if (!noList) {
    if (close(list) != 0) die(listTemp);
    list = open(listTemp, O_RDONLY | O_CLOEXEC);
    names[waiting] = argv[1];
    temps[waiting++] = strdup(listTemp);
  }
  commitBatch(list);
  close(list);
  for (int i = 0; i < folderCount; ++i) {
    int fd = open(folders[i], O_RDONLY | O_DIRECTORY);
    if (fd < 0 || fsync(fd) != 0) die(folders[i]);
    close(fd);
  }
  close(closing[1]);
  for (int i = 0; i < CLOSERS; ++i) pthread_join(threads[i], NULL);
  return 0;
}
