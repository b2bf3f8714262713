// The operating-system layer's Linux backend: the program's path, error
// numbers, opening only devices that take pass-through, run-time libraries.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/device_handle.h"
#include "platform/dynamic_library.h"
#include "platform/local_system.h"
#include "platform/program_directory.h"
#include "platform/send_calls.h"
#include "platform/udp_socket.h"
#include "socket_pair.h"

namespace tarnwick {
namespace {

// The expected folder comes from the kernel's own link to the running executable, independently of
// the function under test.
TEST(ProgramDirectory, IsTheExecutablesFolderWithItsSeparator) {
  char buffer[1024];
  ASSERT_TRUE(GetProgramDirectory(buffer, sizeof buffer));
  char exe[1024] = {};
  // readlink writes no terminating zero, so one byte of the zeroed buffer is held back for it.
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  const std::string path(exe);
  // The + 1 keeps the slash: "/a/b" gives "/a/".
  EXPECT_EQ(std::string(buffer), path.substr(0, path.rfind('/') + 1));
}

// EACCES stands for the numbers without a condition of their own, which fall to Other.
TEST(UdpSocket, ErrorNumbersMapToTheirConditions) {
  EXPECT_EQ(UdpSocket::Classify(EADDRINUSE), SocketCondition::AddressInUse);
  EXPECT_EQ(UdpSocket::Classify(EADDRNOTAVAIL), SocketCondition::AddressNotAvailable);
  EXPECT_EQ(UdpSocket::Classify(ECONNREFUSED), SocketCondition::ConnectionRefused);
  EXPECT_EQ(UdpSocket::Classify(EMSGSIZE), SocketCondition::MessageTooLong);
  EXPECT_EQ(UdpSocket::Classify(EACCES), SocketCondition::Other);
}

// The system's own send calls but for those of one method, which fail with
// `error` as on a system without that method; counts the calls it failed.
class RefusingSendCalls : public SendCalls {
 public:
  RefusingSendCalls(SendMethod method, int errorNumber) : refused(method), error(errorNumber) {}

  // With Segments refused, a message without control data still passes through, so a plain send on
  // the same socket keeps working.
  ssize_t SendMessage(int socket, const msghdr* message, int flags) const override {
    // A segmented send is the one that carries the segment size.
    if (refused == SendMethod::Segments && message->msg_controllen > 0) {
      return Refuse();
    }
    // The qualified name calls the base version directly; a plain SendMessage would call this
    // override again without end.
    return SendCalls::SendMessage(socket, message, flags);
  }
  int SendMessages(int socket, mmsghdr* messages, unsigned count, int flags) const override {
    if (refused == SendMethod::Batch) {
      return Refuse();
    }
    return SendCalls::SendMessages(socket, messages, count, flags);
  }
  int Refusals() const { return refusals; }

 private:
  // Fails the way a system call does, with -1 and the reason in errno, which the socket reads to
  // decide whether to step down.
  int Refuse() const {
    ++refusals;
    errno = error;
    return -1;
  }

  SendMethod refused;
  int error;
  // Mutable because the overrides that count are const.
  mutable int refusals = 0;
};

// A series of two full segments and a short one, sent twice through a socket
// whose system refuses a method: every datagram still arrives, the socket
// steps down once and stays there.
TEST_F(SocketPair, ARefusedSendMethodStepsDownOnceAndIsRemembered) {
  struct Case {
    const char* what;
    SendMethod start;
    SendMethod refused;
    int error;
    SendMethod after;
    int refusals;
  };
  // In the last row the socket starts below the refused method, so no segmented send is tried,
  // nothing is refused and Batch stays in use.
  const Case cases[] = {
      {"no segmentation in the kernel", SendMethod::Segments, SendMethod::Segments, ENOPROTOOPT,
       SendMethod::Batch, 1},
      {"segmentation refused on the socket", SendMethod::Segments, SendMethod::Segments, EINVAL,
       SendMethod::Batch, 1},
      {"a device without the offload", SendMethod::Segments, SendMethod::Segments, EIO,
       SendMethod::Batch, 1},
      {"no sendmmsg", SendMethod::Batch, SendMethod::Batch, ENOSYS, SendMethod::Single, 1},
      {"an error that is no refusal", SendMethod::Batch, SendMethod::Segments, EINVAL,
       SendMethod::Batch, 0},
  };
  constexpr int kSegment = 1028;
  // 2066 bytes, which go out as datagrams of 1028, 1028 and 10 bytes.
  std::vector<uint8_t> series(2 * kSegment + 10);
  for (size_t i = 0; i < series.size(); ++i) {
    // Adding the segment's index helps make the segments differ: they begin with 0, 29 and 58, so
    // a swapped or repeated one shows.
    series[i] = static_cast<uint8_t>(i * 7 + i / kSegment);
  }
  const std::vector<std::vector<uint8_t>> expected = {
      {series.begin(), series.begin() + kSegment},
      {series.begin() + kSegment, series.begin() + 2 * kSegment},
      {series.begin() + 2 * kSegment, series.end()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh calls and a fresh socket for each row, since a socket remembers its step down. The
    // calls are declared first and so are destroyed after the socket that was given them.
    const RefusingSendCalls calls(c.refused, c.error);
    UdpSocket socket(calls);
    ASSERT_TRUE(socket.Open());
    socket.StartSendsWith(c.start);
    // The refusal count is not cleared between rounds: it must still be 1 after the second, which
    // shows that the refused method was not tried again.
    for (int round = 0; round < 2; ++round) {
      EXPECT_TRUE(
          socket.SendSegments(series.data(), kSegment, static_cast<int>(series.size()), to));
      // A fatal failure inside the helper returns from the helper alone; this macro ends the test
      // as well.
      ASSERT_NO_FATAL_FAILURE(ExpectReceived(expected));
      EXPECT_EQ(socket.SendMethodInUse(), c.after);
      EXPECT_EQ(calls.Refusals(), c.refusals);
    }
  }
  // Nothing may be left over, as it would be if a step down sent some datagrams twice.
  EXPECT_EQ(receiver.WaitReadable(20000), 0);
}

// The system's own send calls, counted.
class CountingSendCalls : public SendCalls {
 public:
  ssize_t SendMessage(int socket, const msghdr* message, int flags) const override {
    // Counted before the call, so a failed attempt followed by a retry with another method would
    // show in the total.
    ++calls;
    return SendCalls::SendMessage(socket, message, flags);
  }
  int SendMessages(int socket, mmsghdr* messages, unsigned count, int flags) const override {
    ++calls;
    return SendCalls::SendMessages(socket, messages, count, flags);
  }
  mutable int calls = 0;
};

// A reply's last Data datagrams and its shorter End, a header alone, go in
// one system call when segmented or batched, one each sent singly, and
// arrive as they were given.
TEST_F(SocketPair, LastDataDatagramsAndTheEndGoInOneCall) {
  struct Case {
    const char* what;
    SendMethod method;
    std::vector<int> bodies;  // Data payloads, then the End
    int calls;
  };
  // One segmented send can carry these because the last datagram alone is shorter: 36 then 4
  // bytes, or three of 1028 then 4. The segmented rows need a system that accepts such sends,
  // since a step down would change both the count and the method.
  const Case cases[] = {
      {"a 32-byte read, segmented", SendMethod::Segments, {32}, 1},
      {"a 32-byte read, batched", SendMethod::Batch, {32}, 1},
      {"a 32-byte read, singly", SendMethod::Single, {32}, 2},
      {"three full blocks, segmented", SendMethod::Segments, {1024, 1024, 1024}, 1},
      {"three full blocks, batched", SendMethod::Batch, {1024, 1024, 1024}, 1},
  };
  // Large enough for the offset formed for the End too: after three blocks that is 3072, though no
  // byte is taken from there.
  std::vector<uint8_t> disc(4096);
  for (size_t i = 0; i < disc.size(); ++i) {
    disc[i] = static_cast<uint8_t>(i * 11 + 5);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CountingSendCalls calls;
    UdpSocket socket(calls);
    ASSERT_TRUE(socket.Open());
    socket.StartSendsWith(c.method);
    std::vector<std::vector<uint8_t>> heads;
    std::vector<DatagramParts> parts;
    std::vector<std::vector<uint8_t>> expected;
    for (size_t i = 0; i < c.bodies.size(); ++i) {
      heads.push_back({1, 0, 0, static_cast<uint8_t>(i)});
    }
    // The End's last byte repeats the index of the last Data datagram: 2 after three blocks, 0
    // after one.
    heads.push_back({2, 0, 0, static_cast<uint8_t>(c.bodies.size() - 1)});
    for (size_t i = 0; i < heads.size(); ++i) {
      const int body = i < c.bodies.size() ? c.bodies[i] : 0;
      const uint8_t* bytes = disc.data() + 1024 * i;
      // The End has no body, so it is given as a null pointer with length 0.
      parts.push_back({heads[i].data(), 4, body > 0 ? bytes : nullptr, body});
      std::vector<uint8_t> datagram = heads[i];
      datagram.insert(datagram.end(), bytes, bytes + body);
      expected.push_back(datagram);
    }
    EXPECT_TRUE(socket.SendDatagrams(parts.data(), static_cast<int>(parts.size()), to));
    EXPECT_EQ(calls.calls, c.calls);
    EXPECT_EQ(socket.SendMethodInUse(), c.method);
    ASSERT_NO_FATAL_FAILURE(ExpectReceived(expected));
  }
  EXPECT_EQ(receiver.WaitReadable(20000), 0);
}

// Open must check more than that the path exists, and PassThrough on a handle that never opened
// must fail rather than reach a device.
TEST(SystemDevices, ADeviceWithoutPassThroughDoesNotOpen) {
  // /dev/null opens for reading and writing but takes no SCSI commands.
  DeviceHandle device(SystemDevices());
  EXPECT_FALSE(device.Open("\\\\.\\null", kDeviceRead | kDeviceWrite, kDeviceShareRead));
  EXPECT_FALSE(device.IsOpen());
  EXPECT_FALSE(device.Open("\\\\.\\tarnwick-no-such-device", kDeviceRead, kDeviceShareRead));
  SCSI_PASS_THROUGH_DIRECT request{};
  EXPECT_FALSE(device.PassThrough(request));
}

// A .dll ending in either case is replaced by .so and "lib" is put in front, while the rest keeps
// its case. A name without that ending stays as it is, and so does a bare ".dll", which has no
// stem to build on.
TEST(DynamicLibrary, DllNamesBecomeSharedObjectNames) {
  struct Case {
    const char* name;
    const char* file;
  };
  const Case cases[] = {
      {"wnaspi32.dll", "libwnaspi32.so"},
      {"WNASPI32.DLL", "libWNASPI32.so"},
      {"libm.so.6", "libm.so.6"},
      {".dll", ".dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[64];
    ASSERT_TRUE(SystemLibraryName(c.name, buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), c.file);
  }
  // "libwnaspi32.so" needs 15 bytes with its terminating zero, so 8 are too few.
  char small[8];
  EXPECT_FALSE(SystemLibraryName("wnaspi32.dll", small, sizeof small));
  EXPECT_FALSE(SystemLibraryName(nullptr, small, sizeof small));
}

TEST(DynamicLibrary, LoadsFindsEntriesAndFrees) {
  DynamicLibrary library;
  EXPECT_FALSE(library.Load("tarnwick-no-such-library.dll"));
  EXPECT_FALSE(library.Load("/lib/x86_64-linux-gnu/libm.so.6"));  // no folders
  // After failed loads there is no library to search, so even a common name gives null.
  EXPECT_EQ(library.Entry<void (*)()>("cos"), nullptr);

  ASSERT_TRUE(library.Load("libm.so.6"));
  // Returns true without loading the new name; finding cos below shows that the first library is
  // still the one in use.
  EXPECT_TRUE(library.Load("other.dll"));  // already loaded: stays
  auto cosine = library.Entry<double (*)(double)>("cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(library.Entry<void (*)()>("tarnwick_no_such_entry"), nullptr);
  // Pointers obtained from Entry must not be called after this, as the library's code may be
  // unmapped.
  library.Free();
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_EQ(library.Entry<void (*)()>("cos"), nullptr);
}

// The XDG variables when they are absolute paths, the defaults under $HOME
// otherwise; each place is the program's folder in them. The system's data
// places come last, once.
TEST(UserFolderPlaces, FollowTheXdgVariablesAndTheirDefaults) {
  const char* names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                         "XDG_DATA_DIRS"};
  // The environment belongs to the whole process, so the values are kept here, in the order of
  // names, and put back at the end.
  std::vector<std::string> saved;
  for (const char* name : names) {
    saved.push_back(EnvironmentValue(name));
  }
  struct Case {
    const char* name;
    std::vector<std::string> values;  // in the order of `names`
    UserPlaces expected;
  };
  // A folder gets one slash whether its value ended in one ("/c/") or not ("/k"), and a relative
  // entry in the list is dropped alone. Without a home, settings and cache are empty and the
  // system's data places remain. In the last row /var/lib is already the user's data place, so it
  // keeps its first position and is not added again at the end.
  const Case cases[] = {
      {"defaults",
       {"/home/u", "", "", "", ""},
       {"/home/u/.config/tarnwick/",
        {"/home/u/.local/share/tarnwick/", "/usr/local/share/tarnwick/", "/usr/share/tarnwick/",
         "/var/lib/tarnwick/"},
        "/home/u/.cache/tarnwick/"}},
      {"variables",
       {"/home/u", "/c/", "/k", "/d", "/x:relative:/y/"},
       {"/c/tarnwick/",
        {"/d/tarnwick/", "/x/tarnwick/", "/y/tarnwick/", "/usr/share/tarnwick/",
         "/var/lib/tarnwick/"},
        "/k/tarnwick/"}},
      {"relative values are ignored",
       {"/home/u", "c", "k", "d", ""},
       {"/home/u/.config/tarnwick/",
        {"/home/u/.local/share/tarnwick/", "/usr/local/share/tarnwick/", "/usr/share/tarnwick/",
         "/var/lib/tarnwick/"},
        "/home/u/.cache/tarnwick/"}},
      {"no home",
       {"", "", "", "", "/s"},
       {"", {"/s/tarnwick/", "/usr/share/tarnwick/", "/var/lib/tarnwick/"}, ""}},
      {"a service's places",
       {"/nonexistent", "/var/lib", "/var/lib", "/var/lib", "/usr/share"},
       {"/var/lib/tarnwick/",
        {"/var/lib/tarnwick/", "/usr/share/tarnwick/"},
        "/var/lib/tarnwick/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i < std::size(names); ++i) {
      // All five variables are set for each row, so none carries over from the row before.
      ASSERT_TRUE(SetEnvironmentValue(names[i], c.values[i]));
    }
    const UserPlaces places = UserFolderPlaces();
    // A mismatch is reported without leaving the test, so the saved values are still restored
    // below.
    EXPECT_EQ(places.settings, c.expected.settings);
    EXPECT_EQ(places.data, c.expected.data);
    EXPECT_EQ(places.cache, c.expected.cache);
  }
  for (size_t i = 0; i < std::size(names); ++i) {
    SetEnvironmentValue(names[i], saved[i]);
  }
}

}  // namespace
}  // namespace tarnwick
