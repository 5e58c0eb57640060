/*
 * Checks z85_encode in two ways: against a table of fixed inputs, bad lengths included, and
 * against libzmq's own encoder on random data. The table pins the digit order and the error, while
 * the random run covers many lengths and values. Both assert success before they read the string
 * from the Result.
 */
#include "platform/z85.h"

#include <gtest/gtest.h>
#include <zmq.h>

#include <random>
#include <string>
#include <vector>

namespace vespera {
namespace {

TEST(Z85Encode, KnownValuesAndBadLengths) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* expected;  // null: an error
    };
    const Case cases[] = {
        {"example from RFC 32", {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}, "HelloWorld"},
        {"empty", {}, ""},
        {"zero group", {0, 0, 0, 0}, "00000"},
        {"largest group", {0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},
        {"most significant byte first", {0, 0, 0, 1}, "00001"},
        {"one byte", {1}, nullptr},
        {"three bytes", {1, 2, 3}, nullptr},
        {"five bytes", {1, 2, 3, 4, 5}, nullptr},
    };
    for (const Case& c : cases) {
        const Result<std::string> r = z85_encode(c.bytes);
        if (c.expected == nullptr) {
            ASSERT_FALSE(r.ok()) << c.name;
            EXPECT_EQ(r.error().kind, "Z85Error") << c.name;
            // The message has to carry the rejected byte count, such as 3 for {1, 2, 3}.
            EXPECT_NE(r.error().text.find(std::to_string(c.bytes.size())), std::string::npos) << c.name;
        } else {
            ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().debug();
            EXPECT_EQ(*r, c.expected) << c.name;
        }
    }
}

TEST(Z85Encode, AgreesWithLibzmq) {
    std::mt19937_64 rng(0x285);
    for (int i = 0; i < 5000; ++i) {
        // Lengths are multiples of 4 from 0 to 64, since libzmq returns null for others.
        std::vector<std::uint8_t> bytes(4 * (rng() % 17));
        const int bias = static_cast<int>(rng() % 3);  // runs of 0x00 and 0xFF hit the digit edges
        for (auto& b : bytes) {
            b = bias == 0 ? static_cast<std::uint8_t>(rng()) : (rng() % 2 ? 0x00 : 0xFF);
        }
        // libzmq writes five characters per four bytes plus a terminating NUL: 8 bytes need 8 / 4
        // * 5 + 1 = 11. The NUL is popped before comparing.
        std::string expected(bytes.size() / 4 * 5 + 1, '\0');
        ASSERT_NE(zmq_z85_encode(expected.data(), bytes.data(), bytes.size()), nullptr);
        expected.pop_back();
        const Result<std::string> ours = z85_encode(bytes);
        ASSERT_TRUE(ours.ok());
        ASSERT_EQ(*ours, expected) << "case " << i;
    }
}

}  // namespace
}  // namespace vespera
