// The crash and leak report on Linux. Fatal signals are caught on an alternate
// stack and uncaught exceptions through the terminate handler; both run the exit
// procedures and print the report with async-signal-safe calls only.
// So this unit makes its system calls itself (time, write, _exit, sigaction)
// instead of going through tEnv: a test's environment, or a heap allocation
// on the way to one, is no safe thing to reach from a signal handler.
#include "util/crash_report.h"

#include <link.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <exception>
#include <new>
#include <stdexcept>

#include "platform/console.h"

namespace torv {

#if defined(TORV_SANITIZE)
// From the sanitizer run-time (g++ ships no header declaring it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr int kMaxExitProcs = 16;
tExitProc ExitProcs[kMaxExitProcs];
int ExitProcCount = 0;
volatile sig_atomic_t ExitProcsRan = 0;

volatile sig_atomic_t ErrorPending = 0;
int ErrorCode = 0;
std::uintptr_t ErrorAddress = 0;

std::int64_t LeakBaseline = 0;

// Local time in the signal path: the wall clock plus the offset from UTC taken
// when the unit started (localtime_r itself is not async-signal-safe).
long UtcOffset = 0;
// Load address of the executable: code addresses are reported relative to it,
// which is what addr2line expects of a position-independent executable.
std::uintptr_t ImageBase = 0;
// The main thread's stack, to tell a stack overflow from other bad accesses.
std::uintptr_t StackLow = 0;
std::uintptr_t StackHigh = 0;

alignas(16) char AltStack[64 * 1024];

// ---- text building without the heap ----

class tLineBuf {
 public:
  void Add(std::string_view S) {
    for (char C : S) AddChar(C);
  }
  void AddChar(char C) {
    if (Len < sizeof Buf) Buf[Len++] = C;
  }
  void AddNumber(long long V) {
    char Digits[24];
    int N = 0;
    unsigned long long U = V < 0 ? 0ull - static_cast<unsigned long long>(V) : static_cast<unsigned long long>(V);
    do {
      Digits[N++] = static_cast<char>('0' + U % 10);
      U /= 10;
    } while (U != 0);
    if (V < 0) AddChar('-');
    while (N > 0) AddChar(Digits[--N]);
  }
  void AddTwoDigits(int V) {
    AddChar(static_cast<char>('0' + (V / 10) % 10));
    AddChar(static_cast<char>('0' + V % 10));
  }
  void AddHex(std::uint64_t V, int Digits) {
    static const char kHex[] = "0123456789abcdef";
    for (int I = Digits - 1; I >= 0; --I) AddChar(kHex[(V >> (4 * I)) & 0xF]);
  }
  void EndLine() { Add("\r\n"); }
  void Flush() {
    ConsoleWriteNow(std::string_view(Buf, Len));
    Len = 0;
  }

 private:
  char Buf[512];
  std::size_t Len = 0;
};

struct tStampTime {
  int Year, Month, Day, Hour, Min, Sec;
};

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
tStampTime FromUnix(long long T) {
  long long Days = T / 86400;
  long long Rest = T % 86400;
  if (Rest < 0) {
    Rest += 86400;
    --Days;
  }
  long long Z = Days + 719468;
  long long Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  long long Doe = Z - Era * 146097;
  long long Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  long long Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  long long Mp = (5 * Doy + 2) / 153;
  long long D = Doy - (153 * Mp + 2) / 5 + 1;
  long long M = Mp < 10 ? Mp + 3 : Mp - 9;
  long long Y = Yoe + Era * 400 + (M <= 2 ? 1 : 0);
  return tStampTime{static_cast<int>(Y), static_cast<int>(M), static_cast<int>(D),
                    static_cast<int>(Rest / 3600), static_cast<int>(Rest % 3600 / 60), static_cast<int>(Rest % 60)};
}

long OffsetFromUtcNow() {
  time_t Now = time(nullptr);
  struct tm Tm;
  if (localtime_r(&Now, &Tm) == nullptr) return 0;
  return Tm.tm_gmtoff;
}

// "\r\n----- dd/mm/yy, hh:mm:ss\r\n"
void AddStampLine(tLineBuf& B, long Offset) {
  timespec Ts{};
  clock_gettime(CLOCK_REALTIME, &Ts);
  tStampTime T = FromUnix(static_cast<long long>(Ts.tv_sec) + Offset);
  B.EndLine();
  B.Add("----- ");
  B.AddTwoDigits(T.Day);
  B.AddChar('/');
  B.AddTwoDigits(T.Month);
  B.AddChar('/');
  B.AddTwoDigits(T.Year % 100);
  B.Add(", ");
  B.AddTwoDigits(T.Hour);
  B.AddChar(':');
  B.AddTwoDigits(T.Min);
  B.AddChar(':');
  B.AddTwoDigits(T.Sec);
  B.EndLine();
}

void RunExitProcs() {
  if (ExitProcsRan) return;
  ExitProcsRan = 1;
  for (int I = 0; I < ExitProcCount; ++I) ExitProcs[I]();
}

void WriteErrorReport() {
  tLineBuf B;
  AddStampLine(B, UtcOffset);
  B.Add("hi, i'm excepted with error number ");
  B.AddNumber(ErrorCode);
  B.Add(" at ");
  // Eight digits, as offsets into the executable always fit; a code address
  // elsewhere (a shared library) is written whole.
  std::uintptr_t A = ErrorAddress;
  if (A >= ImageBase && A - ImageBase <= 0xFFFFFFFFu) {
    B.AddHex(A - ImageBase, 8);
  } else if (A <= 0xFFFFFFFFu) {
    B.AddHex(A, 8);
  } else {
    B.AddHex(A, 16);
  }
  B.AddChar('.');
  B.EndLine();
  B.Add("identifier: ");
  B.Add(RunTimeErrorText(ErrorCode));
  B.EndLine();
  B.Add("backup your data and report to ");
  B.Add(kMakerContact);
  B.AddChar('!');
  B.EndLine();
  B.Flush();
  ErrorPending = 0;
}

void ExitHook() {
  FlushOutput();  // what the run left in the console's buffer
  RunExitProcs();
  if (ErrorPending) WriteErrorReport();
  ExitProcCount = 0;
}

[[noreturn]] void EndWithRunTimeError(int Code, std::uintptr_t Address) {
  ErrorCode = Code;
  ErrorAddress = Address;
  ErrorPending = 1;
  RunExitProcs();
  WriteErrorReport();
  ExitProcCount = 0;
  _exit(Code);
}

bool IsStackFault(std::uintptr_t Addr) {
  if (StackLow == 0) return false;
  constexpr std::uintptr_t kGuard = 1024 * 1024;
  return Addr + kGuard >= StackLow && Addr < StackLow + 128 * 1024 && Addr < StackHigh;
}

int ErrorNumberOf(int Sig, const siginfo_t* Info) {
  switch (Sig) {
    case SIGFPE:
      switch (Info->si_code) {
        case FPE_INTDIV:
        case FPE_FLTDIV: return 200;  // division by zero
        case FPE_INTOVF: return 215;  // arithmetic overflow
        case FPE_FLTOVF: return 205;  // floating point overflow
        case FPE_FLTUND: return 206;  // floating point underflow
        default: return 207;          // invalid floating point operation
      }
    case SIGSEGV:
      return IsStackFault(reinterpret_cast<std::uintptr_t>(Info->si_addr)) ? 202 : 216;
    case SIGABRT: return 204;  // the C library aborts on a bad free or a corrupted heap
    default: return 216;       // SIGBUS, SIGILL: general protection fault
  }
}

std::uintptr_t CodeAddress(const siginfo_t* Info, void* Context) {
  [[maybe_unused]] const ucontext_t* Uc = static_cast<const ucontext_t*>(Context);
#if defined(__x86_64__)
  if (Uc != nullptr) return static_cast<std::uintptr_t>(Uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  if (Uc != nullptr) return static_cast<std::uintptr_t>(Uc->uc_mcontext.pc);
#endif
  return reinterpret_cast<std::uintptr_t>(Info->si_addr);
}

void OnFatalSignal(int Sig, siginfo_t* Info, void* Context) {
  EndWithRunTimeError(ErrorNumberOf(Sig, Info), CodeAddress(Info, Context));
}

void OnTerminate() {
  int Code = 211;  // terminate without an exception: a pure virtual call
  if (std::exception_ptr E = std::current_exception()) {
    try {
      std::rethrow_exception(E);
    } catch (const std::bad_alloc&) {
      Code = 203;  // heap overflow
    } catch (const std::out_of_range&) {
      Code = 201;  // range check
    } catch (const std::length_error&) {
      Code = 201;
    } catch (const std::range_error&) {
      Code = 201;
    } catch (const std::overflow_error&) {
      Code = 215;
    } catch (const std::underflow_error&) {
      Code = 206;
    } catch (...) {
      Code = 217;  // any other uncaught exception
    }
  }
  EndWithRunTimeError(Code, 0);
}

int MainImageBase(struct dl_phdr_info* Info, std::size_t, void* Data) {
  *static_cast<std::uintptr_t*>(Data) = Info->dlpi_addr;
  return 1;  // the first object is the executable
}

void FindStack() {
  pthread_attr_t Attr;
  if (pthread_getattr_np(pthread_self(), &Attr) != 0) return;
  void* Addr = nullptr;
  std::size_t Size = 0;
  if (pthread_attr_getstack(&Attr, &Addr, &Size) == 0) {
    StackLow = reinterpret_cast<std::uintptr_t>(Addr);
    StackHigh = StackLow + Size;
  }
  pthread_attr_destroy(&Attr);
}

void InstallSignalHandlers() {
  stack_t Ss;
  std::memset(&Ss, 0, sizeof Ss);
  Ss.ss_sp = AltStack;
  Ss.ss_size = sizeof AltStack;
  sigaltstack(&Ss, nullptr);

  struct sigaction Sa;
  std::memset(&Sa, 0, sizeof Sa);
  Sa.sa_sigaction = OnFatalSignal;
  sigemptyset(&Sa.sa_mask);
  // A fault inside the handler ends the process the default way.
  Sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  for (int Sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(Sig, &Sa, nullptr);
}

}  // namespace

// ---- heap figure ----

#if defined(TORV_SANITIZE)

std::int64_t HeapBytesInUse() { return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes()); }

#else

// The C library's own figure (mallinfo2) counts freed chunks that wait in its
// per-thread cache as in use, so it drifts with every allocation pattern. The
// tool counts the bytes its own allocations hold instead: every C++ allocation
// goes through the global operator new below.
namespace {
std::atomic<std::int64_t> HeapInUse{0};

void* CountedAlloc(std::size_t Size, std::size_t Align) {
  if (Size == 0) Size = 1;
  void* P = nullptr;
  if (Align <= alignof(std::max_align_t)) {
    P = std::malloc(Size);
  } else if (posix_memalign(&P, Align, Size) != 0) {
    P = nullptr;
  }
  if (P != nullptr) HeapInUse.fetch_add(static_cast<std::int64_t>(malloc_usable_size(P)), std::memory_order_relaxed);
  return P;
}

void CountedFree(void* P) {
  if (P == nullptr) return;
  HeapInUse.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(P)), std::memory_order_relaxed);
  std::free(P);
}

void* AllocOrThrow(std::size_t Size, std::size_t Align) {
  for (;;) {
    if (void* P = CountedAlloc(Size, Align)) return P;
    std::new_handler H = std::get_new_handler();
    if (H == nullptr) throw std::bad_alloc();
    H();
  }
}
}  // namespace

std::int64_t HeapBytesInUse() { return HeapInUse.load(std::memory_order_relaxed); }

}  // namespace torv

// The global allocation functions cannot live in a namespace.
using torv::AllocOrThrow;
using torv::CountedAlloc;
using torv::CountedFree;

void* operator new(std::size_t Size) { return AllocOrThrow(Size, 0); }
void* operator new[](std::size_t Size) { return AllocOrThrow(Size, 0); }
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept { return CountedAlloc(Size, 0); }
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept { return CountedAlloc(Size, 0); }
void* operator new(std::size_t Size, std::align_val_t A) { return AllocOrThrow(Size, static_cast<std::size_t>(A)); }
void* operator new[](std::size_t Size, std::align_val_t A) { return AllocOrThrow(Size, static_cast<std::size_t>(A)); }
void* operator new(std::size_t Size, std::align_val_t A, const std::nothrow_t&) noexcept {
  return CountedAlloc(Size, static_cast<std::size_t>(A));
}
void* operator new[](std::size_t Size, std::align_val_t A, const std::nothrow_t&) noexcept {
  return CountedAlloc(Size, static_cast<std::size_t>(A));
}
void operator delete(void* P) noexcept { CountedFree(P); }
void operator delete[](void* P) noexcept { CountedFree(P); }
void operator delete(void* P, std::size_t) noexcept { CountedFree(P); }
void operator delete[](void* P, std::size_t) noexcept { CountedFree(P); }
void operator delete(void* P, const std::nothrow_t&) noexcept { CountedFree(P); }
void operator delete[](void* P, const std::nothrow_t&) noexcept { CountedFree(P); }
void operator delete(void* P, std::align_val_t) noexcept { CountedFree(P); }
void operator delete[](void* P, std::align_val_t) noexcept { CountedFree(P); }
void operator delete(void* P, std::size_t, std::align_val_t) noexcept { CountedFree(P); }
void operator delete[](void* P, std::size_t, std::align_val_t) noexcept { CountedFree(P); }
void operator delete(void* P, std::align_val_t, const std::nothrow_t&) noexcept { CountedFree(P); }
void operator delete[](void* P, std::align_val_t, const std::nothrow_t&) noexcept { CountedFree(P); }

namespace torv {

#endif

// ---- interface ----

void InitCrashReport() {
  UtcOffset = OffsetFromUtcNow();
  dl_iterate_phdr(MainImageBase, &ImageBase);
  FindStack();
  InstallSignalHandlers();
  std::set_terminate(OnTerminate);
  std::atexit(ExitHook);
  ResetLeakBaseline();
}

void AddExitProc(tExitProc Proc) {
  if (Proc != nullptr && ExitProcCount < kMaxExitProcs) ExitProcs[ExitProcCount++] = Proc;
}

void ResetLeakBaseline() {
  UtcOffset = OffsetFromUtcNow();
  LeakBaseline = HeapBytesInUse();
}

void CheckLeaks() {
  std::int64_t Diff = HeapBytesInUse() - LeakBaseline;
  if (Diff <= 0) return;
  tLineBuf B;
  AddStampLine(B, OffsetFromUtcNow());
  B.Add("memory leak is ");
  B.AddNumber(Diff);
  B.Add(" byte(s).");
  B.EndLine();
  B.Flush();
}

bool RunTimeErrorPending() { return ErrorPending != 0; }

const char* RunTimeErrorText(int Code) {
  struct tRow {
    int First;
    const char* const* Texts;
    int Count;
  };
  static const char* const kDos[] = {"invalid function number.", "file not found.", "path not found.",
                                     "too many open files.", "file access denied.", "invalid file handle."};
  static const char* const kDos12[] = {"invalid file access code."};
  static const char* const kDos15[] = {"invalid drive number.", "cannot remove current directory.",
                                       "cannot rename across drives.", "no more files."};
  static const char* const kIo[] = {"disk read error.",         "disk write error.",        "file not assigned.",
                                    "file not open.",           "file not open for input.", "file not open for output.",
                                    "invalid numeric format."};
  static const char* const kCritical[] = {
      "disk is write-protected.", "unknown unit.",       "drive not ready.",
      "unknown command.",         "crc error in data.",  "bad drive request structure length.",
      "disk seek error.",         "unknown media type.", "sector not found.",
      "printer out of paper.",    "device write fault.", "device read fault.",
      "hardware failure."};
  static const char* const kFatal[] = {
      "division by zero.",           "range check error.",         "stack overflow error.",
      "heap overflow error.",        "invalid pointer operation.", "floating point overflow.",
      "floating point underflow.",   "invalid floating point operation.", "overlay manager not installed.",
      "overlay file read error.",    "object not initialized.",    "call to abstract method.",
      "stream registration error.",  "collection index out of range.", "collection overflow error.",
      "arithmetic overflow error.",  "general protection fault."};
  static const tRow kRows[] = {{1, kDos, 6},   {12, kDos12, 1},     {15, kDos15, 4},
                               {100, kIo, 7},  {150, kCritical, 13}, {200, kFatal, 17}};
  for (const tRow& R : kRows) {
    if (Code >= R.First && Code < R.First + R.Count) return R.Texts[Code - R.First];
  }
  return "unknown error.";
}

void RunTimeError(int Code, std::uintptr_t Address) { EndWithRunTimeError(Code, Address); }

}  // namespace torv
