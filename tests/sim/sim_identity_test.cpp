// The application firmware's face: its IDs, the switch into the boot loader and back, the
// device-info request, and where the device shows up.
#include "sim_fixture.h"

namespace kzisp::test {
namespace {

TEST_F(SimTest, StartsAsApplicationFirmwareAndSwitchesOnTheBootRequest) {
    // version= sets the application firmware's release seen in the table entry. The feature report
    // length of 9 is the 8-byte payload plus one report ID byte, just as KZR3011x's 64-byte
    // payload gives 65.
    plug("KZM30220:version=0x0108");
    EXPECT_FALSE(device->inBootLoader());
    EXPECT_EQ(table.entry(0).device.productId, 0x4537);
    EXPECT_EQ(table.entry(0).device.version, 0x0108);
    EXPECT_EQ(table.entry(0).featureReportLength, 9);

    // After the switch the device shows other IDs, so the search has to use the boot loader's
    // vendor and product IDs to find it again.
    enterBootLoader();
    const HidDeviceInfo boot = device->info();
    EXPECT_EQ(boot.vendorId, 0x5E1B);
    EXPECT_EQ(boot.productId, 0x7300);
    EXPECT_EQ(boot.version, 0x0001);
    // The same interface answers as the boot loader, on the same port.
    EXPECT_TRUE(table.search(0x5E1B, 0x7300));
    EXPECT_EQ(table.entry(0).device.path, path);
    EXPECT_EQ(table.entry(0).device.portPath, "sim/0");

    EXPECT_EQ(isp.returnUserMode(kFirstCommandSet), IspResult::Ok);
    EXPECT_FALSE(device->inBootLoader());
    EXPECT_EQ(device->info().productId, 0x4537);
    expectNoProtocolErrors();
}

TEST_F(SimTest, OnlyTheChipsOwnBootRequestSwitches) {
    struct Case {
        const char* spec;
        Bytes request;
        bool switches;
    };
    // These two default requests differ only in their last byte: 0xCC switches KZM30220 and 0x81
    // switches KZM325300. bootcmd= replaces the request outright, so the default request no longer
    // switches that chip.
    const Case cases[] = {
        {"KZM30220", {0xAA, 0x55, 0xA5, 0x5A, 0xFF, 0x00, 0x33, 0xCC}, true},
        {"KZM30220", {0xAA, 0x55, 0xA5, 0x5A, 0xFF, 0x00, 0x33, 0x81}, false},
        {"KZM325300", {0xAA, 0x55, 0xA5, 0x5A, 0xFF, 0x00, 0x33, 0x81}, true},
        {"KZM325300", {0xAA, 0x55, 0xA5, 0x5A, 0xFF, 0x00, 0x33, 0xCC}, false},
        {"KZM30220:bootcmd=0102030405060708", {1, 2, 3, 4, 5, 6, 7, 8}, true},
        {"KZM30220:bootcmd=0102030405060708",
         {0xAA, 0x55, 0xA5, 0x5A, 0xFF, 0x00, 0x33, 0xCC},
         false},
        {"KZR3055x", {0xAA, 0x55, 0xA5, 0x5A, 0xFF, 0x00, 0x33, 0xCC}, true},  // 64-byte report
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        plug(c.spec);
        ASSERT_TRUE(send(c.request));
        EXPECT_EQ(device->inBootLoader(), c.switches);
        // The application firmware ignores what it does not know: reads give zeros.
        if (!c.switches) {
            EXPECT_EQ(read(), Bytes(payloadSize(), 0));
        }
    }
}

TEST_F(SimTest, DeviceInfoRequestAnswersTheRevisionOnce) {
    for (const char* spec : {"KZM30220:inforev=0x0A0B", "KZR3055x:inforev=0x0A0B"}) {
        SCOPED_TRACE(spec);
        plug(spec);
        Bytes request(64, 0);
        // The device-info request has the boot request's head with a last byte of 0x01. Its answer
        // carries the inforev value little-endian, so 0x0A0B arrives as 0B 0A. The zero read that
        // follows shows it is answered only once.
        const Bytes head{0xAA, 0x55, 0xA5, 0x5A, 0xFF, 0x00, 0x33, 0x01};
        std::copy(head.begin(), head.end(), request.begin());
        ASSERT_TRUE(send(request));
        const Bytes reply = read();
        ASSERT_GE(reply.size(), 2u);
        EXPECT_EQ(reply[0] | reply[1] << 8, 0x0A0B);
        EXPECT_EQ(read(), Bytes(payloadSize(), 0));
        EXPECT_FALSE(device->inBootLoader());
    }
}

TEST_F(SimTest, BootOptionStartsInTheBootLoaderAndReplugRestarts) {
    // With boot the chip starts in its boot loader, so the table lists the boot product ID 0x75F0.
    plug("KZM325300:boot");
    EXPECT_TRUE(device->inBootLoader());
    EXPECT_EQ(table.entry(0).device.productId, 0x75F0);

    // plug replaces the previous device. unplug hides the device from the search, and replug
    // restarts it in the application firmware, out of the boot loader.
    plug("KZM30220");
    enterBootLoader();
    device->unplug();
    EXPECT_FALSE(find());
    device->replug();
    EXPECT_FALSE(device->inBootLoader());
    EXPECT_TRUE(find());
}

// Without a serial string the device list shows the port; the path is plain either way.
TEST_F(SimTest, SerialComesFromTheDeviceAndTheReportLengthFollowsTheChip) {
    // The path is sim/<port>/<lower-case chip name>. Without a serial string, the table's serial
    // falls back to the port path.
    plug("KZR3011x");
    EXPECT_EQ(path, "sim/0/kzr3011x");
    EXPECT_EQ(table.entry(0).device.serial, "");
    EXPECT_EQ(table.entry(0).serial, "sim/0");
    EXPECT_EQ(table.entry(0).featureReportLength, 65);
    plug("KZM30220:serial=ABC123,vid=1234,pid=0042");
    EXPECT_EQ(path, "sim/0/kzm30220");
    EXPECT_EQ(table.entry(0).device.serial, "ABC123");
    EXPECT_EQ(table.entry(0).serial, "ABC123");
    EXPECT_EQ(simDevicePath(config, 3), "sim/3/kzm30220");
    EXPECT_EQ(simPortPath(3), "sim/3");
}

TEST_F(SimTest, VersionWordCarriesIdentityRevisionAndSecurityGroup) {
    // rev=1 shows up as the top byte of 0x01330100 and byte2=0x33 as its byte 2. The revision also
    // moves the memory record to index 1.
    plug("KZM30220:boot,rev=1,byte2=0x33");
    uint32_t version = 0;
    ASSERT_EQ(isp.getFirmwareVersion(kFirstCommandSet, version), IspResult::Ok);
    EXPECT_EQ(version, 0x01330100u);
    EXPECT_EQ(device->memoryIndex(), 1u);

    plug("KZR3033x:boot,secure=5A5A");  // record 10 starts at revision 2
    uint32_t second = 0;
    // secure=5A5A fills the upper half of the second word, while the lower half stays 0xFFFF.
    ASSERT_EQ(isp.getFirmwareVersionLong(version, second), IspResult::Ok);
    EXPECT_EQ(version, 0x02000120u);
    EXPECT_EQ(second, 0x5A5AFFFFu);
    EXPECT_EQ(device->memoryIndex(), 13u);
    expectNoProtocolErrors();
}

}  // namespace
}  // namespace kzisp::test
