// The uhid records as bytes: what the bridge writes must read back field for field, and
// records from the kernel that are short or claim more data than they hold are refused.
#include "uhid_wire.h"

#include <gtest/gtest.h>

#include "hid/report_descriptor.h"
#include "sim/sim_report_descriptor.h"

namespace kzisp::vm {
namespace {

using Bytes = std::vector<uint8_t>;

// CREATE2 packs the identity and descriptor into one fixed-size record, so the vendor and product
// values here must survive the round trip. The 200-character name shows that an overlong name is
// cut to its field instead of spilling into the next one.
TEST(UhidWire, Create2ReadsBackWithItsIdentityAndDescriptor) {
    UhidIdentity identity;
    identity.name = std::string(200, 'n');  // longer than its 128-byte field
    identity.phys = "kzisp-uhid-bridge";
    identity.uniq = "serial-1";
    identity.vendor = 0x5E1B;
    identity.product = 0x7300;
    identity.version = 0x0001;
    const Bytes descriptor = vendorFeatureDescriptor(8);

    // The record is the full uhidEventSize() bytes whatever the descriptor's length. The
    // descriptor occupies only the front of its data room.
    const UhidEvent event = makeCreate2(identity, descriptor);
    ASSERT_EQ(event.size(), uhidEventSize());
    const auto created = parseCreate2(event);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->identity.name, std::string(127, 'n'));  // room for the terminator
    EXPECT_EQ(created->identity.phys, "kzisp-uhid-bridge");
    EXPECT_EQ(created->identity.uniq, "serial-1");
    EXPECT_EQ(created->identity.bus, kBusUsb);
    EXPECT_EQ(created->identity.vendor, 0x5E1B);
    EXPECT_EQ(created->identity.product, 0x7300);
    EXPECT_EQ(created->identity.version, 0x0001);
    EXPECT_EQ(created->descriptor, descriptor);
}

// Each reply keeps its request id, so a test can match the reply to the request it answers.
TEST(UhidWire, RepliesReadBack) {
    const Bytes report{0x00, 0x11, 0x22};
    const auto get = parseUhidEvent(makeGetReportReply(7, 0, report));
    ASSERT_TRUE(get);
    EXPECT_EQ(get->type, UhidType::GetReportReply);
    EXPECT_EQ(get->id, 7u);
    EXPECT_EQ(get->data, report);

    // A failed read carries no data, only the error.
    const auto failed = parseUhidEvent(makeGetReportReply(8, 5, report));
    // The error is nonzero here, so the report given to makeGetReportReply is dropped and only the
    // error is read back.
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error, 5);
    EXPECT_TRUE(failed->data.empty());

    const auto set = parseUhidEvent(makeSetReportReply(9, 5));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->type, UhidType::SetReportReply);
    EXPECT_EQ(set->id, 9u);
    EXPECT_EQ(set->error, 5);
}

TEST(UhidWire, SetReportCarriesItsReportNumberAndData) {
    const Bytes data{0x00, 0xAA, 0x55};
    // makeKernelEvent takes no report type, so the field reads back as 0, which is the value of
    // kUhidFeatureReport.
    const auto in = parseUhidEvent(makeKernelEvent(UhidType::SetReport, 42, 0, data));
    ASSERT_TRUE(in);
    EXPECT_EQ(in->type, UhidType::SetReport);
    EXPECT_EQ(in->id, 42u);
    EXPECT_EQ(in->reportType, kUhidFeatureReport);
    EXPECT_EQ(in->data, data);
}

// In a SET_REPORT record the 16-bit little-endian size sits at bytes 10 and 11, and the report
// type at byte 9. Each case breaks one of these: under 4 bytes there is no whole type, 9 bytes end
// before the report type, and 11 bytes end inside the size. Setting byte 11 to 0x10 gives 0x1009 =
// 4105, above kUhidDataMax (4096).
TEST(UhidWire, RefusesShortOrOverlongRecords) {
    const UhidEvent set = makeKernelEvent(UhidType::SetReport, 1, 0, Bytes(9, 0xEE));
    const UhidEvent get = makeKernelEvent(UhidType::GetReport, 1);
    struct Case {
        const char* what;
        Bytes record;
    };
    Bytes overlong = set;
    overlong[11] = 0x10;  // size 0x1009: more than a record holds
    Bytes beyondRecord = set;
    beyondRecord[11] = 0x01;  // size 0x109, but the record is cut after the first 20 bytes
    beyondRecord.resize(20);
    const Case cases[] = {
        {"no type", Bytes(3, 0)},
        {"get without its report type", Bytes(get.begin(), get.begin() + 9)},
        {"set without its size", Bytes(set.begin(), set.begin() + 11)},
        {"size beyond the data room", overlong},
        {"size beyond the record", beyondRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(parseUhidEvent(c.record));
    }
    // Neither a GET_REPORT record nor a 100-byte buffer of zeros is accepted as CREATE2.
    EXPECT_FALSE(parseCreate2(get));
    EXPECT_FALSE(parseCreate2(Bytes(100, 0)));
}

// The expected feature length is one more than the size asked for: 9 for 8 and 65 for 64.
TEST(FeatureDescriptor, GivesTheReportLengthAndIdTheDeviceSearchWants) {
    for (const uint8_t size : {uint8_t{8}, uint8_t{64}}) {
        SCOPED_TRACE(size);
        const auto parsed = parseReportDescriptor(vendorFeatureDescriptor(size));
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        EXPECT_EQ(parsed.summary->featureReportLength(), size + 1);
        EXPECT_EQ(parsed.summary->usagePage, 0xFF00);
        EXPECT_EQ(parsed.summary->reportLength[0], 0);
        EXPECT_EQ(parsed.summary->featureValueReportIds, Bytes{0});
        EXPECT_FALSE(parsed.summary->usesReportIds);
    }
}

}  // namespace
}  // namespace kzisp::vm
