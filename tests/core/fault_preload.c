/* Preloaded into a program (LD_PRELOAD) to make it fault where the exception filter is hardest put:
 *   TALVIK_TEST_FAULT=lock  a thread started at load faults while it holds the allocator's lock, so
 *                           that any malloc or free after it waits for ever;
 *   TALVIK_TEST_FAULT=side  the same thread faults outside any lock (an ordinary fault on a side
 *                           thread), while the main thread runs on.
 * TALVIK_TEST_FAULT_AFTER_MS: when (default 2000 ms after load); with TALVIK_TEST_FAULT_AFTER_FILE,
 * counted from when that file exists (a test makes it once the program shows its window).
 * The allocator's lock: malloc, calloc, realloc and free go to glibc's allocator under a lock of this
 * library, so "holding the allocator's lock" needs no knowledge of glibc's own. Built without
 * WRAP_ALLOCATOR, only the side thread's fault is there (for programs whose allocator is a
 * sanitizer's). */
#define _GNU_SOURCE
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

#ifdef WRAP_ALLOCATOR
extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void __libc_free(void*);

void* malloc(size_t n) {
  pthread_mutex_lock(&g_lock);
  void* p = __libc_malloc(n);
  pthread_mutex_unlock(&g_lock);
  return p;
}
void* calloc(size_t n, size_t size) {
  pthread_mutex_lock(&g_lock);
  void* p = __libc_calloc(n, size);
  pthread_mutex_unlock(&g_lock);
  return p;
}
void* realloc(void* old, size_t n) {
  pthread_mutex_lock(&g_lock);
  void* p = __libc_realloc(old, n);
  pthread_mutex_unlock(&g_lock);
  return p;
}
void free(void* p) {
  pthread_mutex_lock(&g_lock);
  __libc_free(p);
  pthread_mutex_unlock(&g_lock);
}
#endif

static int g_holdLock;
static long g_afterMs = 2000;
static char g_afterFile[4096];

static void Say(const char* s) {
  if (write(2, s, strlen(s)) < 0) {
  }
}

static void* Faulter(void* unused) {
  (void)unused;
  while (g_afterFile[0] != '\0' && access(g_afterFile, F_OK) != 0) {
    struct timespec poll = {0, 50 * 1000000L};
    nanosleep(&poll, 0);
  }
  struct timespec t = {g_afterMs / 1000, (g_afterMs % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0) {
  }
  if (g_holdLock) {
    pthread_mutex_lock(&g_lock);
    Say("fault_preload: faulting while holding the allocator's lock\n");
  } else {
    Say("fault_preload: faulting on a side thread\n");
  }
  *(volatile int*)0 = 1;
  return 0;
}

__attribute__((constructor)) static void Start(void) {
  const char* variable = getenv("TALVIK_TEST_FAULT");
  if (variable == 0) return;
  char mode[16];
  strncpy(mode, variable, sizeof mode - 1);
  mode[sizeof mode - 1] = '\0';
  const char* after = getenv("TALVIK_TEST_FAULT_AFTER_MS");
  if (after != 0 && after[0] != '\0') g_afterMs = strtol(after, 0, 10);
  const char* file = getenv("TALVIK_TEST_FAULT_AFTER_FILE");
  if (file != 0) {
    strncpy(g_afterFile, file, sizeof g_afterFile - 1);
    g_afterFile[sizeof g_afterFile - 1] = '\0';
  }
  /* Only this program faults: the programs it starts (the message box's) inherit the library but
   * not the request. */
  unsetenv("TALVIK_TEST_FAULT");
#ifdef WRAP_ALLOCATOR
  g_holdLock = strcmp(mode, "lock") == 0;
#else
  if (strcmp(mode, "lock") == 0) {
    Say("fault_preload: built without the allocator's lock\n");
    return;
  }
#endif
  if (strcmp(mode, "lock") != 0 && strcmp(mode, "side") != 0) return;
  pthread_t thread;
  if (pthread_create(&thread, 0, Faulter, 0) == 0) pthread_detach(thread);
  /* A preloaded library is unloaded by no one: its thread may run until the fault. */
}
