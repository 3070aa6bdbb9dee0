/*
 * Checks the building and matching of ICMP echo packets byte by byte, then sends real echoes to
 * loopback. One fixed request is shared throughout: the packet tests build it, the reply table is
 * matched against it, and the last test sends it. Replies come with or without an IPv4 header in
 * front, as raw and datagram sockets deliver them.
 */
#include "platform/icmp_echo.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "support/icmp_namespace.hpp"

namespace tolvane::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

const EchoRequest REQUEST{.identifier = 0x1337, .sequence = 0, .payload = Bytes(8, 0)};

TEST(IcmpEchoPacket, RequestCarriesTypeIdentifierSequenceAndPayload) {
    const auto v4 = detail::build_echo_request(false, REQUEST);
    // The nonzero words are 0x0800 and 0x1337. They add up to 0x1b37, whose complement is the
    // checksum 0xe4c8.
    EXPECT_EQ(v4, (Bytes{8, 0, 0xe4, 0xc8, 0x13, 0x37, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(detail::internet_checksum(v4), 0) << "a correct checksum sums to zero";
    const auto v6 = detail::build_echo_request(true, REQUEST);
    // The ICMPv6 checksum also covers the IP addresses and is filled in by the kernel, so it is
    // zero here.
    EXPECT_EQ(v6, (Bytes{128, 0, 0, 0, 0x13, 0x37, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(IcmpEchoPacket, ChecksumOfOddLengthPadsWithZero) {
    // The lone byte is taken as the word 0x0100, whose complement is 0xfeff.
    EXPECT_EQ(detail::internet_checksum(Bytes{0x01}), 0xfeff);
    EXPECT_EQ(detail::internet_checksum(Bytes{0xff, 0xff}), 0);
}

// Puts an IPv4 header of the given number of 32-bit words in front. 5 words give 20 bytes and a
// first byte of 0x45; 7 give 28 bytes, the length of a header with options.
Bytes with_ip_header(Bytes icmp, std::uint8_t words = 5) {
    Bytes packet(words * 4u, 0);
    packet[0] = static_cast<std::uint8_t>(0x40 | words);
    packet.insert(packet.end(), icmp.begin(), icmp.end());
    return packet;
}

struct ReplyCase {
    std::string name;
    Bytes packet;
    bool ipv6;
    bool with_header;
    bool matches;
};

class IcmpEchoReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(IcmpEchoReply, MatchesTypeIdentifierAndSequenceOnly) {
    const auto& c = GetParam();
    EXPECT_EQ(detail::is_echo_reply(c.packet, c.ipv6, c.with_header, REQUEST), c.matches);
}

const Bytes REPLY_V4{0, 0, 0xed, 0xc8, 0x13, 0x37, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Has no payload and a zero checksum, yet has to match: neither is compared with the request.
const Bytes REPLY_V6{129, 0, 0, 0, 0x13, 0x37, 0, 0};

// A raw socket on loopback also sees the request itself, which differs from a reply by its type.
// In HeaderLongerThanPacket the byte 0x4f claims 15 words, or 60 bytes, in a packet of 4, so the
// length must be checked before skipping the header. Truncated ends before the sequence number.
INSTANTIATE_TEST_SUITE_P(
    Packets, IcmpEchoReply,
    ::testing::Values(
        ReplyCase{"DatagramV4", REPLY_V4, false, false, true},
        ReplyCase{"RawV4WithHeader", with_ip_header(REPLY_V4), false, true, true},
        ReplyCase{"RawV4WithOptions", with_ip_header(REPLY_V4, 7), false, true, true},
        ReplyCase{"OwnRequestSeenOnLoopback",
                  with_ip_header(detail::build_echo_request(false, REQUEST)), false, true, false},
        ReplyCase{"OtherIdentifier", Bytes{0, 0, 0, 0, 0x13, 0x38, 0, 0}, false, false, false},
        ReplyCase{"OtherSequence", Bytes{0, 0, 0, 0, 0x13, 0x37, 0, 1}, false, false, false},
        ReplyCase{"DestinationUnreachable", Bytes{3, 1, 0, 0, 0x13, 0x37, 0, 0}, false, false,
                  false},
        ReplyCase{"Truncated", Bytes{0, 0, 0, 0, 0x13, 0x37}, false, false, false},
        ReplyCase{"HeaderLongerThanPacket", Bytes{0x4f, 0, 0, 0}, false, true, false},
        ReplyCase{"V6Reply", REPLY_V6, true, false, true},
        ReplyCase{"V6RequestIsNoReply", detail::build_echo_request(true, REQUEST), true, false,
                  false},
        ReplyCase{"V4ReplyTypeOnV6", Bytes{0, 0, 0, 0, 0x13, 0x37, 0, 0}, true, false, false}),
    [](const auto& info) { return info.param.name; });

bool echo(const std::string& address, std::chrono::milliseconds limit) {
    boost::asio::io_context io;
    auto done =
        boost::asio::co_spawn(io, icmp_echo(boost::asio::ip::make_address(address), REQUEST, limit),
                              boost::asio::use_future);
    // Drives the coroutine to its end. Calling get() first would block forever, as nothing else
    // runs the context.
    io.run();
    return done.get();
}

TEST(IcmpEcho, LoopbackAnswersOnBothFamilies) {
    // Where ICMP cannot be sent the test ends here and counts as passed.
    if (!tolvane::testing::sends_icmp_here())
        return;
    EXPECT_TRUE(echo("127.0.0.1", std::chrono::seconds(3)));
    EXPECT_TRUE(echo("::1", std::chrono::seconds(3)));
}

}  // namespace
}  // namespace tolvane::platform
