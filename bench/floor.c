/* floor: the cheapest program that does a job's input and output work, the
 * yardstick of bench/run. It reads every input file the job reads (open, read,
 * close each), moves what the job moves (one rename each), writes the bytes the
 * job writes and stores the configuration and the database as the job must
 * (new file, fsync, rename, fsync of the folder). Steps run in the order given:
 *
 *   floor STEP ARG [STEP ARG ...]
 *     read FILE              read one file whole
 *     readlist LIST          read every file LIST names (one a line)
 *     renamelist LIST        rename each "OLD NEW" pair of LIST
 *     store FILE             write FILE's bytes anew and put them in its place
 *     notices DIR:COUNT:SIZE write COUNT new files of SIZE bytes into DIR, then
 *                            fsync them all (writeback of all started first)
 *                            and DIR once
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char Buf[1 << 16];

static int ReadWhole(const char* Path, char** Out, size_t* Len) {
  int Fd = open(Path, O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return 1;
  size_t Cap = Out ? 4096 : 0, N = 0;
  char* P = Out ? malloc(Cap) : NULL;
  for (;;) {
    ssize_t Got = read(Fd, Buf, sizeof Buf);
    if (Got < 0) {
      close(Fd);
      free(P);
      return 1;
    }
    if (Got == 0) break;
    if (Out) {
      while (N + (size_t)Got > Cap) Cap *= 2;
      P = realloc(P, Cap);
      memcpy(P + N, Buf, (size_t)Got);
    }
    N += (size_t)Got;
  }
  close(Fd);
  if (Out) {
    *Out = P;
    *Len = N;
  }
  return 0;
}

static int WriteAll(int Fd, const char* P, size_t N) {
  while (N > 0) {
    ssize_t W = write(Fd, P, N);
    if (W <= 0) return 1;
    P += W;
    N -= (size_t)W;
  }
  return 0;
}

static int SyncPath(const char* Path) {
  int Fd = open(Path, O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return 1;
  int Rc = fsync(Fd);
  close(Fd);
  return Rc != 0;
}

static void FolderOf(const char* Path, char* Dir, size_t Size) {
  const char* Slash = strrchr(Path, '/');
  if (!Slash) {
    snprintf(Dir, Size, ".");
  } else {
    snprintf(Dir, Size, "%.*s", (int)(Slash - Path + 1), Path);
  }
}

static int Store(const char* Path) {
  char* Bytes;
  size_t Len;
  char Temp[4096], Dir[4096];
  if (ReadWhole(Path, &Bytes, &Len)) return 1;
  snprintf(Temp, sizeof Temp, "%s.floor.tmp", Path);
  int Fd = open(Temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int Failed = Fd < 0 || WriteAll(Fd, Bytes, Len) || fsync(Fd) != 0;
  if (Fd >= 0) close(Fd);
  free(Bytes);
  FolderOf(Path, Dir, sizeof Dir);
  return Failed || rename(Temp, Path) != 0 || SyncPath(Dir);
}

/* Calls Step on each line of the list file; the line is cut at its end. */
static int EachLine(const char* List, int (*Step)(char* Line)) {
  FILE* F = fopen(List, "r");
  if (!F) return 1;
  char Line[8192];
  int Failed = 0;
  while (fgets(Line, sizeof Line, F)) {
    Line[strcspn(Line, "\n")] = '\0';
    if (Line[0] != '\0') Failed |= Step(Line);
  }
  fclose(F);
  return Failed;
}

static int ReadStep(char* Line) { return ReadWhole(Line, NULL, NULL); }

static int RenameStep(char* Line) {
  char* Space = strchr(Line, ' ');
  if (!Space) return 1;
  *Space = '\0';
  return rename(Line, Space + 1) != 0;
}

static int Notices(char* Spec) {
  char* Count = strchr(Spec, ':');
  if (!Count) return 1;
  *Count++ = '\0';
  char* Size = strchr(Count, ':');
  if (!Size) return 1;
  *Size++ = '\0';
  const int N = atoi(Count);
  const size_t Bytes = (size_t)atol(Size);
  char* Text = malloc(Bytes + 1);
  memset(Text, 'n', Bytes);
  char Path[4096];
  int Failed = 0;
  for (int I = 1; I <= N; ++I) {
    snprintf(Path, sizeof Path, "%s/floor%d.msg", Spec, I);
    int Fd = open(Path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Failed |= Fd < 0 || WriteAll(Fd, Text, Bytes);
    if (Fd >= 0) close(Fd);
  }
  free(Text);
  /* The durability the job must give: every notice and the folder, once; the
     writeback of all of them is started before the first wait. */
  for (int I = 1; I <= N; ++I) {
    snprintf(Path, sizeof Path, "%s/floor%d.msg", Spec, I);
    int Fd = open(Path, O_RDONLY | O_CLOEXEC);
    if (Fd >= 0) {
      (void)sync_file_range(Fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      close(Fd);
    }
  }
  for (int I = 1; I <= N; ++I) {
    snprintf(Path, sizeof Path, "%s/floor%d.msg", Spec, I);
    Failed |= SyncPath(Path);
  }
  return Failed | SyncPath(Spec);
}

int main(int argc, char** argv) {
  int Failed = 0;
  for (int I = 1; I + 1 < argc; I += 2) {
    const char* Step = argv[I];
    char* Arg = argv[I + 1];
    if (strcmp(Step, "read") == 0) {
      Failed |= ReadWhole(Arg, NULL, NULL);
    } else if (strcmp(Step, "readlist") == 0) {
      Failed |= EachLine(Arg, ReadStep);
    } else if (strcmp(Step, "renamelist") == 0) {
      Failed |= EachLine(Arg, RenameStep);
    } else if (strcmp(Step, "store") == 0) {
      Failed |= Store(Arg);
    } else if (strcmp(Step, "notices") == 0) {
      Failed |= Notices(Arg);
    } else {
      fprintf(stderr, "floor: unknown step %s\n", Step);
      return 2;
    }
  }
  if (Failed) fprintf(stderr, "floor: a step failed\n");
  return Failed;
}
