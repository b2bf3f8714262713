// The checks of an arriving datagram and their order: another sender's
// datagram is dropped whatever it is, before the console's empty one can end
// the worker; resends and the close count from the session's port only.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "server/datagram_check.h"
#include "server/wire_format.h"

namespace tarnwick::test {
namespace {

// Only the difference from kOther matters here: kConsole is the address the check is told to
// accept, and a datagram from kOther has to come out as Foreign.
constexpr uint32_t kConsole = 0x0100007F;
constexpr uint32_t kOther = 0x0200007F;
constexpr uint16_t kSessionPort = 0x1234;
constexpr uint16_t kOtherPort = 0x4321;
// A session already begun from kSessionPort. kNone is the state before any request, when there is
// no port yet to hold a sender to.
constexpr Session kBegun{true, kSessionPort};
constexpr Session kNone{};

// One row of the table. length is passed to the check as the datagram's size and is independent of
// bytes, which gives just the leading bytes that matter. port and session come last so that most
// rows can omit them; a row that sets session must also spell out port.
struct CheckCase {
  const char* label;
  uint32_t sender;
  int32_t length;
  std::vector<uint8_t> bytes;
  DatagramCheck expected;
  uint16_t port = kSessionPort;
  Session session = kBegun;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in CheckCase's namespace;
// a failing case then prints its label.
void PrintTo(const CheckCase& checkCase, std::ostream* out) {
  *out << checkCase.label;
}

class DatagramCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(DatagramCheckTest, ClassifiesInOrderOfPrecedence) {
  // The 0xEE filler makes bytes that a row leaves out differ from zeros. The buffer holds
  // kDatagramSize bytes even when length is one more, so an oversized datagram must be judged by
  // its length alone.
  std::vector<uint8_t> buffer(kDatagramSize, 0xEE);
  std::copy(GetParam().bytes.begin(), GetParam().bytes.end(), buffer.begin());
  const Ipv4Endpoint sender{GetParam().sender, GetParam().port};
  EXPECT_EQ(CheckDatagram(sender, kConsole, GetParam().session, GetParam().length, buffer.data()),
            GetParam().expected);
}

// Rows that break two rules at once pin the order: an oversized or unknown datagram from another
// port is still Oversized or Unknown, so the port is compared after both. Lengths 3 and 4, and 11
// and 12, sit on either side of the minimum for a header and for a read request. Bytes {0xFF, 0}
// make kind 0x00FF, a resend, while {0, 0xFF} make 0xFF00, which is unknown.
INSTANTIATE_TEST_SUITE_P(
    Cases, DatagramCheckTest,
    ::testing::Values(
        CheckCase{"OtherSenderEmpty", kOther, 0, {}, DatagramCheck::Foreign},
        CheckCase{"OtherSenderOversized", kOther, kDatagramSize + 1, {}, DatagramCheck::Foreign},
        CheckCase{"OtherSenderReadRequest", kOther, 12, {0, 0}, DatagramCheck::Foreign},
        CheckCase{"Oversized", kConsole, kDatagramSize + 1, {0, 0}, DatagramCheck::Oversized},
        CheckCase{"Empty", kConsole, 0, {}, DatagramCheck::Closed},
        CheckCase{"WithoutHeader", kConsole, 3, {0xFF, 0}, DatagramCheck::TooShort},
        CheckCase{"ReadRequestWithoutLength", kConsole, 11, {0, 0}, DatagramCheck::TooShort},
        CheckCase{"ReadRequest", kConsole, 12, {0, 0}, DatagramCheck::ReadRequest},
        CheckCase{
            "FullSizeReadRequest", kConsole, kDatagramSize, {0, 0}, DatagramCheck::ReadRequest},
        CheckCase{"Resend", kConsole, 4, {0xFF, 0}, DatagramCheck::Resend},
        CheckCase{"KindIsLittleEndian", kConsole, 4, {0, 0xFF}, DatagramCheck::Unknown},
        CheckCase{"DataFromTheConsole", kConsole, 4, {1, 0}, DatagramCheck::Unknown},
        CheckCase{"OversizedFromAnotherPort",
                  kConsole,
                  kDatagramSize + 1,
                  {},
                  DatagramCheck::Oversized,
                  kOtherPort},
        CheckCase{"EmptyFromAnotherPort", kConsole, 0, {}, DatagramCheck::OtherPort, kOtherPort},
        CheckCase{
            "EmptyBeforeAnyRequest", kConsole, 0, {}, DatagramCheck::Closed, kOtherPort, kNone},
        CheckCase{
            "ResendFromAnotherPort", kConsole, 4, {0xFF, 0}, DatagramCheck::OtherPort, kOtherPort},
        CheckCase{"ResendBeforeAnyRequest",
                  kConsole,
                  4,
                  {0xFF, 0},
                  DatagramCheck::NoRequestYet,
                  kSessionPort,
                  kNone},
        CheckCase{"ReadRequestFromAnotherPort",
                  kConsole,
                  12,
                  {0, 0},
                  DatagramCheck::ReadRequest,
                  kOtherPort},
        CheckCase{
            "UnknownFromAnotherPort", kConsole, 4, {7, 0}, DatagramCheck::Unknown, kOtherPort}));

}  // namespace
}  // namespace tarnwick::test
