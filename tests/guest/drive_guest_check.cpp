// Checks SptiDriveSource and AspiDriveSource against a real kernel's CD-ROM
// driver. Runs inside the test guest that run-drive-guest-test.sh boots, and
// on the host to make the disc image.
//
//   drive_guest_check --make-image PATH BYTES
//       Writes a patterned disc image of BYTES bytes.
//   drive_guest_check --check --reference FILE --dump DIR [--user UID]
//       Reads the disc in /dev/sr0 through both sources and compares every
//       byte with FILE, a copy of the disc read without the code under test.
//       Whole-disc reads go to DIR/spti.bin and DIR/aspi.bin for checksums.
//       With --user the checks run after switching to that user.
//   drive_guest_check --bench --bytes N [--runs N]
//       Times whole-disc reads in 64 KiB pieces through SptiDriveSource (and
//       AspiDriveSource) beside dd of the same drive.
//
// Prints one PASS or FAIL line per check; exits 0 only when all passed.

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "sources/aspi_drive_source.h"
#include "sources/image_source.h"
#include "sources/scsi_sector_reader.h"
#include "sources/spti_drive_source.h"

extern char** environ;

namespace {

using tarnwick::ImageSource;
using tarnwick::MaxCommandBytes;
using tarnwick::SectorSize;

constexpr const char* SptiDriveText = "sr0";
constexpr const char* AspiDriveText = "0 0 0";
// Bytes around each read's target area that must stay as they were.
constexpr int32_t GuardBytes = 4096;
constexpr uint8_t FillByte = 0xA5;

int passed = 0;
int failed = 0;

void Pass(const std::string& what) {
  std::printf("PASS: %s\n", what.c_str());
  ++passed;
}

void Fail(const std::string& what, const std::string& why) {
  std::printf("FAIL: %s: %s\n", what.c_str(), why.c_str());
  ++failed;
}

bool Check(bool ok, const std::string& what, const std::string& why) {
  if (ok) {
    Pass(what);
  } else {
    Fail(what, why);
  }
  return ok;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

// The image's pattern: each 8-byte word holds a mix of its own index, so every
// word differs from every other and a shifted or misplaced block shows.
uint64_t PatternWord(uint64_t index) {
  uint64_t z = index + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

int MakeImage(const char* path, const char* bytesText) {
  char* end = nullptr;
  const long long bytes = std::strtoll(bytesText, &end, 10);
  if (*end != '\0' || bytes <= 0 || bytes % SectorSize != 0 || bytes > INT32_MAX) {
    std::fprintf(stderr, "image size must be a positive multiple of %d below 2 GiB\n", SectorSize);
    return 2;
  }
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "cannot create %s: %s\n", path, std::strerror(errno));
    return 1;
  }
  std::vector<uint8_t> block(1 << 20);
  bool ok = true;
  for (long long at = 0; ok && at < bytes; at += static_cast<long long>(block.size())) {
    const size_t count = static_cast<size_t>(std::min<long long>(bytes - at, block.size()));
    for (size_t i = 0; i < count; i += 8) {
      const uint64_t word = PatternWord(static_cast<uint64_t>(at + static_cast<long long>(i)) / 8);
      for (size_t b = 0; b < 8; ++b) {
        block[i + b] = static_cast<uint8_t>(word >> (8 * b));
      }
    }
    ok = std::fwrite(block.data(), 1, count, file) == count;
  }
  ok = std::fclose(file) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  return 0;
}

bool LoadFile(const char* path, std::vector<uint8_t>& data) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    return false;
  }
  uint8_t block[65536];
  size_t count = 0;
  while ((count = std::fread(block, 1, sizeof block, file)) > 0) {
    data.insert(data.end(), block, block + count);
  }
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

bool SaveFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// A read's target: `length` bytes at `misalign` bytes past a guarded start,
// everything pre-filled so that bytes the source did not write show.
class Target {
 public:
  Target(int32_t length, int32_t misalign)
      : storage(static_cast<size_t>(std::max(length, 0)) + 2 * GuardBytes + 16, FillByte),
        start(GuardBytes + misalign),
        size(std::max(length, 0)) {}

  uint8_t* Data() { return storage.data() + start; }
  // False when a byte outside the target area changed.
  bool GuardsIntact(std::string& why) const {
    for (size_t i = 0; i < storage.size(); ++i) {
      const bool inside = i >= start && i < start + size;
      if (!inside && storage[i] != FillByte) {
        why = Format("byte %" PRId64 " %s the target area was written",
                     i < start ? static_cast<int64_t>(start - i)
                               : static_cast<int64_t>(i - start - size + 1),
                     i < start ? "before" : "after");
        return false;
      }
    }
    return true;
  }

 private:
  std::vector<uint8_t> storage;
  size_t start;
  size_t size;
};

// Where the bytes at `got` appear on the disc, for the failure message.
std::string Locate(const std::vector<uint8_t>& disc, const uint8_t* got, size_t available) {
  const size_t probe = std::min<size_t>(available, 16);
  bool allFill = true;
  for (size_t i = 0; i < probe; ++i) {
    allFill = allFill && got[i] == FillByte;
  }
  if (allFill) {
    return "the buffer's old bytes (never written)";
  }
  if (probe < 8) {
    return "too few bytes to place on the disc";
  }
  const void* found = memmem(disc.data(), disc.size(), got, probe);
  if (found == nullptr) {
    return "bytes found nowhere on the disc";
  }
  return Format("the disc's bytes at offset %td", static_cast<const uint8_t*>(found) - disc.data());
}

// Compares `length` bytes read at `offset` with the disc; false and `why` on
// the first difference.
bool SameAsDisc(const std::vector<uint8_t>& disc, int32_t offset, const uint8_t* got,
                int32_t length, std::string& why) {
  const uint8_t* expected = disc.data() + offset;
  for (int32_t i = 0; i < length; ++i) {
    if (got[i] != expected[i]) {
      why = Format(
          "first difference at disc offset %d (byte %d of the read): got 0x%02x, want "
          "0x%02x; the read holds from there %s",
          offset + i, i, got[i], expected[i],
          Locate(disc, got + i, static_cast<size_t>(length - i)).c_str());
      return false;
    }
  }
  return true;
}

struct Range {
  bool fromEnd;      // `offset` counts back from the disc's end
  int64_t offset;    // bytes
  int32_t length;    // bytes
  int32_t misalign;  // buffer address past a 4 KiB boundary
};

std::string Describe(const char* source, int64_t offset, int32_t length, int32_t misalign) {
  return Format("%s Read(offset %" PRId64 ", length %d, buffer +%d)", source, offset, length,
                misalign);
}

// Reads a range that lies on the disc and checks every byte.
bool CheckRead(ImageSource& source, const char* name, const std::vector<uint8_t>& disc,
               int32_t offset, int32_t length, int32_t misalign) {
  const std::string what = Describe(name, offset, length, misalign);
  Target target(length, misalign);
  const int32_t result = source.Read(target.Data(), offset, length);
  std::string why;
  if (result != length) {
    Fail(what, Format("returned %d, want %d", result, length));
    return false;
  }
  if (!target.GuardsIntact(why) || !SameAsDisc(disc, offset, target.Data(), length, why)) {
    Fail(what, why);
    return false;
  }
  Pass(what + Format(" -> %d", result));
  return true;
}

// Reads a range that reaches past the disc's end (or is invalid): must fail
// with -1 and write nothing outside the buffer.
bool CheckFailingRead(ImageSource& source, const char* name, const std::vector<uint8_t>& disc,
                      int64_t offset, int32_t length, int32_t misalign) {
  const std::string what = Describe(name, offset, length, misalign) +
                           (offset < 0 || length < 0 ? " (invalid)" : " (beyond the disc's end)");
  Target target(length, misalign);
  const int32_t result = source.Read(target.Data(), static_cast<int32_t>(offset), length);
  std::string why;
  if (result != -1) {
    // Say what the source handed out: the disc's bytes, bytes from elsewhere
    // or the buffer's own old bytes.
    std::string held;
    const int32_t given = std::min(result, length);
    if (given > 0) {
      const int32_t probe = std::min(given, 16);
      held =
          Format("; its last bytes are %s",
                 Locate(disc, target.Data() + given - probe, static_cast<size_t>(probe)).c_str());
    }
    Fail(what, Format("returned %d, want -1%s", result, held.c_str()));
    return false;
  }
  if (!target.GuardsIntact(why)) {
    Fail(what, why);
    return false;
  }
  Pass(what + " -> -1");
  return true;
}

// The disc read sequentially in pieces of `piece` bytes.
bool CheckPiecewise(ImageSource& source, const char* name, const std::vector<uint8_t>& disc,
                    int32_t piece) {
  const std::string what = Format("%s whole disc in reads of %d bytes", name, piece);
  const int32_t size = static_cast<int32_t>(disc.size());
  std::vector<uint8_t> buffer(static_cast<size_t>(piece));
  for (int32_t offset = 0; offset < size; offset += piece) {
    const int32_t length = std::min(piece, size - offset);
    std::fill(buffer.begin(), buffer.end(), FillByte);
    const int32_t result = source.Read(buffer.data(), offset, length);
    std::string why;
    if (result != length) {
      Fail(what, Format("Read(offset %d, length %d) returned %d", offset, length, result));
      return false;
    }
    if (!SameAsDisc(disc, offset, buffer.data(), length, why)) {
      Fail(what, why);
      return false;
    }
  }
  Pass(what);
  return true;
}

// Every check of one open source.
void CheckSource(ImageSource& source, const char* name, const char* text,
                 const std::vector<uint8_t>& disc, const std::string& dumpFolder) {
  const int32_t size = static_cast<int32_t>(disc.size());
  Check(source.GetSize() == 0, Format("%s GetSize while open", name),
        Format("%d, want 0 (the size of a drive's disc is unknown)", source.GetSize()));

  // The whole disc in one call; what it gives goes to a file for busybox's
  // sha256sum as well.
  {
    const std::string what = Format("%s whole disc in one Read (%d bytes)", name, size);
    std::vector<uint8_t> whole(disc.size(), FillByte);
    const int32_t result = source.Read(whole.data(), 0, size);
    std::string why;
    if (result != size) {
      Fail(what, Format("returned %d", result));
    } else if (!SameAsDisc(disc, 0, whole.data(), size, why)) {
      Fail(what, why);
    } else {
      Pass(what);
    }
    const std::string dump = dumpFolder + "/" + name + ".bin";
    if (result == size && !SaveFile(dump, whole.data(), whole.size())) {
      Fail(what, "cannot write " + dump);
    }
  }
  CheckPiecewise(source, name, disc, MaxCommandBytes);
  CheckPiecewise(source, name, disc, 60001);

  const int32_t tail = size % MaxCommandBytes;  // bytes after the last full 64 KiB
  const Range onDisc[] = {
      {false, 0, 0, 0},
      {false, 0, 1, 0},
      {false, 1, 1, 1},
      {false, 2047, 2, 0},
      {false, 2048, 2048, 0},
      {false, 2048, 2048, 1},
      {false, 4095, 4098, 3},
      {false, 0, MaxCommandBytes, 0},
      {false, 0, MaxCommandBytes + 1, 0},
      {false, 1, MaxCommandBytes, 0},
      {false, MaxCommandBytes - 1, 2, 2},
      {false, MaxCommandBytes - 2048, 4096, 0},
      {false, MaxCommandBytes - 2049, MaxCommandBytes + 4099, 1},
      {false, 3, 2 * MaxCommandBytes + 3, 0},
      {false, 12345, 200001, 1},
      {false, 7 * 2048 + 5, 40 * 2048 - 11, 3},
      {false, 3 * MaxCommandBytes - 1000, MaxCommandBytes + 2000, 2},
      {false, 1000000, 1048576 + 777, 0},
      {true, 1, 1, 0},
      {true, 2, 2, 1},
      {true, 2048, 2048, 0},
      {true, 2047, 2047, 1},
      {true, 2049, 2049, 0},
      {true, tail, tail, 0},
      {true, tail + 1, tail + 1, 3},
      {true, MaxCommandBytes + 3, MaxCommandBytes + 3, 0},
      {true, 3 * MaxCommandBytes + 1, 3 * MaxCommandBytes + 1, 1},
  };
  for (const Range& range : onDisc) {
    const int64_t offset = range.fromEnd ? size - range.offset : range.offset;
    CheckRead(source, name, disc, static_cast<int32_t>(offset), range.length, range.misalign);
  }

  // Each failing read comes after a good read of the disc's last sector, so a
  // source that serves stale bytes of a temporary buffer shows; and the drive
  // must read again after the failed command.
  const Range pastEnd[] = {
      {true, 0, 1, 0},
      {true, 0, 2048, 0},
      {true, -4096, 10, 1},
      {true, -1000000, MaxCommandBytes, 0},
      {true, 1, 2, 0},
      {true, 100, 101, 1},
      {true, 2048, 4096, 0},
      {true, 2047, 2049, 2},
      {true, 1000, MaxCommandBytes, 1},
      {true, MaxCommandBytes, MaxCommandBytes + 2048, 0},
      {true, 300000, 400000, 0},
      {false, 0, size + 1, 0},
      {false, 1, size, 3},
      {false, INT32_MAX - 10, 100, 0},
      {false, -1, 10, 0},
      {false, 0, -1, 0},
  };
  for (const Range& range : pastEnd) {
    const int64_t offset = range.fromEnd ? size - range.offset : range.offset;
    Target warm(2048, 0);
    source.Read(warm.Data(), size - 2048, 2048);
    CheckFailingRead(source, name, disc, offset, range.length, range.misalign);
    CheckRead(source, name, disc, size - 2049, 2049, 1);
  }

  // Closed, the source reads nothing; opened again, it reads as before.
  Check(source.Close(), Format("%s Close", name), "returned false");
  {
    Target target(2048, 0);
    Check(source.Read(target.Data(), 0, 2048) == -1, Format("%s Read after Close", name),
          "did not return -1");
  }
  if (Check(source.Open(text), Format("%s Open(\"%s\") again", name, text), "returned false")) {
    CheckRead(source, name, disc, 77777, 100000, 1);
  }
  source.Close();
}

bool DropPrivileges(const char* uidText) {
  const uid_t uid = static_cast<uid_t>(std::strtoul(uidText, nullptr, 10));
  if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0 || geteuid() != uid ||
      getegid() != uid) {
    std::printf("FAIL: cannot switch to user %u: %s\n", static_cast<unsigned>(uid),
                std::strerror(errno));
    return false;
  }
  std::printf("running as user %u, group %u, no supplementary groups\n",
              static_cast<unsigned>(geteuid()), static_cast<unsigned>(getegid()));
  return true;
}

int RunChecks(const char* referencePath, const std::string& dumpFolder, const char* user) {
  std::vector<uint8_t> disc;
  if (!LoadFile(referencePath, disc) || disc.empty() || disc.size() > INT32_MAX ||
      disc.size() % SectorSize != 0) {
    std::printf("FAIL: cannot use %s as the disc's reference copy\n", referencePath);
    return 1;
  }
  if (user != nullptr && !DropPrivileges(user)) {
    return 1;
  }
  const char* who = user != nullptr ? "unprivileged" : "root";
  std::printf("checking a disc of %zu bytes as %s\n", disc.size(), who);

  {
    tarnwick::SptiDriveSource missing;
    Check(!missing.Open("sr9"), "spti Open(\"sr9\") of a missing drive", "returned true");
  }
  {
    tarnwick::SptiDriveSource spti;
    if (Check(spti.Open(SptiDriveText), Format("spti Open(\"%s\")", SptiDriveText),
              "returned false")) {
      CheckSource(spti, "spti", SptiDriveText, disc, dumpFolder);
    }
  }
  {
    tarnwick::AspiDriveSource aspi;
    if (Check(aspi.Open(AspiDriveText), Format("aspi Open(\"%s\")", AspiDriveText),
              "returned false (is libwnaspi32.so next to the program?)")) {
      const tarnwick::AspiBus& bus = aspi.Bus();
      for (int32_t i = 0; i < bus.DeviceCount(); ++i) {
        const tarnwick::AspiDeviceEntry& device = bus.Device(i);
        std::printf("aspi device %d: %u %u %u '%.28s'\n", i, device.hostAdapter, device.target,
                    device.unit, device.identification);
      }
      const bool found = bus.DeviceCount() >= 1;
      Check(found, "aspi scan finds the drive",
            Format("%d devices, %d adapters", bus.DeviceCount(), bus.AdapterCount()));
      if (found) {
        const tarnwick::AspiDeviceEntry& selected = bus.Device(bus.SelectedDevice());
        Check(selected.hostAdapter == 0 && selected.target == 0 && selected.unit == 0,
              "aspi selects the drive at 0 0 0",
              Format("selected %u %u %u", selected.hostAdapter, selected.target, selected.unit));
      }
      CheckSource(aspi, "aspi", AspiDriveText, disc, dumpFolder);
    }
  }
  std::printf("%s: %d passed, %d failed\n", who, passed, failed);
  return failed == 0 && passed > 0 ? 0 : 1;
}

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void DropPageCache() {
  sync();
  const int file = open("/proc/sys/vm/drop_caches", O_WRONLY);
  if (file >= 0) {
    const ssize_t ignored = write(file, "3\n", 2);
    static_cast<void>(ignored);
    close(file);
  }
}

// Seconds for the whole disc in 64 KiB reads, or -1 when a read failed.
double TimeSource(ImageSource& source, int32_t size) {
  static std::vector<uint8_t> buffer(MaxCommandBytes);
  DropPageCache();
  const double start = Now();
  for (int32_t offset = 0; offset < size; offset += MaxCommandBytes) {
    const int32_t length = std::min(MaxCommandBytes, size - offset);
    if (source.Read(buffer.data(), offset, length) != length) {
      std::printf("FAIL: Read(offset %d, length %d) failed\n", offset, length);
      return -1;
    }
  }
  return Now() - start;
}

// Seconds for dd of the whole drive in 64 KiB blocks with direct I/O, so that
// it reads the drive and not the page cache; -1 when dd failed.
double TimeDd() {
  char program[] = "dd";
  char input[] = "if=/dev/sr0";
  char output[] = "of=/dev/null";
  char block[] = "bs=64k";
  char direct[] = "iflag=direct";
  char quiet[] = "status=none";
  char* arguments[] = {program, input, output, block, direct, quiet, nullptr};
  DropPageCache();
  const double start = Now();
  pid_t child = 0;
  if (posix_spawnp(&child, "dd", nullptr, nullptr, arguments, environ) != 0) {
    std::printf("FAIL: cannot start dd\n");
    return -1;
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("FAIL: dd failed (status %d)\n", status);
    return -1;
  }
  return Now() - start;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

int RunBench(const char* bytesText, const char* runsText) {
  const int32_t size = static_cast<int32_t>(std::strtol(bytesText, nullptr, 10));
  const int runs = runsText != nullptr ? std::atoi(runsText) : 5;
  if (size <= 0 || runs <= 0) {
    std::printf("FAIL: bad --bytes or --runs\n");
    return 2;
  }
  tarnwick::SptiDriveSource spti;
  if (!spti.Open(SptiDriveText)) {
    std::printf("FAIL: spti Open(\"%s\")\n", SptiDriveText);
    return 1;
  }
  tarnwick::AspiDriveSource aspi;
  const bool haveAspi = aspi.Open(AspiDriveText);
  if (!haveAspi) {
    std::printf("aspi Open(\"%s\") failed: timing spti and dd only\n", AspiDriveText);
  }
  const double mebibytes = static_cast<double>(size) / (1024.0 * 1024.0);
  std::vector<double> sptiRates;
  std::vector<double> ddRates;
  std::vector<double> aspiRates;
  for (int run = 1; run <= runs; ++run) {
    // Alternate the order so that neither side always goes first.
    double sptiSeconds = 0;
    double ddSeconds = 0;
    if (run % 2 == 1) {
      sptiSeconds = TimeSource(spti, size);
      ddSeconds = TimeDd();
    } else {
      ddSeconds = TimeDd();
      sptiSeconds = TimeSource(spti, size);
    }
    const double aspiSeconds = haveAspi ? TimeSource(aspi, size) : 0;
    if (sptiSeconds <= 0 || ddSeconds <= 0 || aspiSeconds < 0) {
      return 1;
    }
    sptiRates.push_back(mebibytes / sptiSeconds);
    ddRates.push_back(mebibytes / ddSeconds);
    std::printf("run %d: spti %.1f MiB/s (%.2f s), dd %.1f MiB/s (%.2f s)", run, sptiRates.back(),
                sptiSeconds, ddRates.back(), ddSeconds);
    if (haveAspi) {
      aspiRates.push_back(mebibytes / aspiSeconds);
      std::printf(", aspi %.1f MiB/s (%.2f s)", aspiRates.back(), aspiSeconds);
    }
    std::printf("\n");
  }
  const double sptiRate = Median(sptiRates);
  const double ddRate = Median(ddRates);
  std::printf("BENCH: disc %.1f MiB, %d runs, medians\n", mebibytes, runs);
  std::printf("BENCH: SptiDriveSource 64 KiB reads: %.1f MiB/s\n", sptiRate);
  if (haveAspi) {
    std::printf("BENCH: AspiDriveSource 64 KiB reads: %.1f MiB/s\n", Median(aspiRates));
  }
  std::printf("BENCH: dd bs=64k iflag=direct: %.1f MiB/s\n", ddRate);
  std::printf("BENCH: ratio SptiDriveSource / dd: %.2f (target at least 0.80)\n",
              sptiRate / ddRate);
  return 0;
}

const char* Option(int argc, char** argv, const char* name) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) {
      return argv[i + 1];
    }
  }
  return nullptr;
}

int Usage() {
  std::fprintf(stderr,
               "usage: drive_guest_check --make-image PATH BYTES\n"
               "       drive_guest_check --check --reference FILE --dump DIR [--user UID]\n"
               "       drive_guest_check --bench --bytes N [--runs N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 2) {
    return Usage();
  }
  const std::string mode = argv[1];
  if (mode == "--make-image" && argc == 4) {
    return MakeImage(argv[2], argv[3]);
  }
  if (mode == "--check") {
    const char* reference = Option(argc, argv, "--reference");
    const char* dump = Option(argc, argv, "--dump");
    if (reference == nullptr || dump == nullptr) {
      return Usage();
    }
    return RunChecks(reference, dump, Option(argc, argv, "--user"));
  }
  if (mode == "--bench") {
    const char* bytes = Option(argc, argv, "--bytes");
    if (bytes == nullptr) {
      return Usage();
    }
    return RunBench(bytes, Option(argc, argv, "--runs"));
  }
  return Usage();
}
