/*
 * Checks the simulator's exchange log. formatExchangeLine renders one record as its number, its
 * virtual time in milliseconds, a direction arrow and its bytes. A simulated device logs every
 * report that is sent and read during an IspClient command, stamped with the virtual clock.
 */
#include "sim/sim_exchange_log.h"

#include "sim_fixture.h"

namespace kzisp::test {
namespace {

TEST(ExchangeLine, ShowsNumberTimeDirectionAndBytes) {
    // 5010 microseconds prints as 5.010 ms, and > marks a report from the host to the device.
    EXPECT_EQ(formatExchangeLine({12,
                                  ExchangeDirection::HostToDevice,
                                  5010,
                                  true,
                                  {0x00, 0x01, 0xAA, 0x55, 0x00, 0x00, 0x00, 0x00, 0x00}}),
              "#12        5.010 ms > 00 01 AA 55 00 00 00 00 00");
    // A failed 65-byte read shows FAILED and its first 16 bytes, then counts the remaining 65 - 16
    // = 49 bytes as zero bytes.
    ExchangeRecord failed{3, ExchangeDirection::DeviceToHost, 0, false, Bytes(65, 0)};
    failed.bytes[1] = 0xFA;
    EXPECT_EQ(
        formatExchangeLine(failed),
        "#3         0.000 ms < FAILED 00 FA 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ... (49 "
        "zero bytes)");
}

TEST_F(SimTest, LogHoldsEveryReportInOrderWithVirtualTime) {
    plug("KZM30220:boot");
    uint32_t version = 0;
    ASSERT_EQ(isp.getFirmwareVersion(kFirstCommandSet, version), IspResult::Ok);
    const std::vector<ExchangeRecord> log = device->exchangeLog();
    // One command gives exactly two records: its send and the read of its reply.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].direction, ExchangeDirection::HostToDevice);
    EXPECT_EQ(log[0].bytes, (Bytes{0, 0x01, 0xAA, 0x55, 0, 0, 0, 0, 0}));
    EXPECT_EQ(log[1].direction, ExchangeDirection::DeviceToHost);
    EXPECT_EQ(log[1].bytes, (Bytes{0, 0x01, 0xAA, 0x55, 0, 0x00, 0x01, 0x00, 0x00}));
    EXPECT_EQ(log[0].timeUs, 0u);
    EXPECT_EQ(log[1].timeUs, 10000u);  // ispDelay(5): sleep 5 then spin 5, in virtual time
    EXPECT_EQ(device->exchangeLines().size(), 2u);
}

}  // namespace
}  // namespace kzisp::test
