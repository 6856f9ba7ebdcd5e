// The resource trailer: what is appended comes back, and a damaged trailer is refused as a
// whole without reading outside the file.
#include "files/resource_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bytes/little_endian.h"

namespace kzisp {
namespace {

using Bytes = std::vector<uint8_t>;

// The bytes placed ahead of the trailer. Their 13 bytes are what programSize must come back as.
const Bytes kProgram = {0x7F, 'E', 'L', 'F', 1, 2, 3, 4, 5, 6, 7, 8, 9};

// The blobs take 300 + 0 + 4 + 1 = 305 bytes, which is why the directory starts at offset 305. IDs
// are set out of order, yet entries are sorted, so entries 0 to 3 are 4000, 4007, 4010 and 4012.
ResourceStore sampleStore() {
    ResourceStore store;
    store.set(4000, Bytes(300, 0xA5));
    store.set(4007, {});  // empty blobs are kept: "present but empty" matters to readers
    store.set(4012, {0x07});
    store.set(4010, {'K', 0, 'Z', 0});
    return store;
}

Bytes programWithTrailer(const ResourceStore& store) {
    Bytes file = kProgram;
    const Bytes trailer = buildResourceTrailer(store);
    file.insert(file.end(), trailer.begin(), trailer.end());
    return file;
}

// ASSERT_EQ on the ID lists returns from the helper on a mismatch, so find() is only dereferenced
// for IDs both stores hold.
void expectSameStore(const ResourceStore& got, const ResourceStore& want) {
    ASSERT_EQ(got.ids(), want.ids());
    for (uint32_t id : want.ids()) {
        const auto a = *got.find(id);
        const auto b = *want.find(id);
        EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "resource " << id;
    }
}

class TempFile {
  public:
    // The process ID in the name keeps concurrent test runs apart. Nothing exists at the path
    // until write() or the test creates it.
    explicit TempFile(const std::string& tag)
        : path_(std::filesystem::temp_directory_path() /
                ("kzisp-res-" + tag + "-" + std::to_string(::getpid()))) {}
    // Uses the error_code overload so a path never created, or a folder, is removed without
    // throwing from the destructor.
    ~TempFile() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    void write(const Bytes& bytes) const {
        std::ofstream out(path_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

  private:
    std::filesystem::path path_;
};

TEST(ResourceTrailer, WhatIsAppendedComesBackFromMemoryAndFromAFile) {
    const ResourceStore store = sampleStore();
    const Bytes file = programWithTrailer(store);

    // The same bytes are read from memory here and from disk below, so both readers are checked
    // against one trailer.
    const ResourceTrailerRead inMemory = readResourceTrailer(std::span<const uint8_t>(file));
    ASSERT_EQ(inMemory.status, ResourceTrailerStatus::Found) << inMemory.reason;
    EXPECT_EQ(inMemory.programSize, kProgram.size());
    expectSameStore(inMemory.store, store);
    // 4007 must be found yet empty, while 4011 was never set and must be missing; this separates
    // "present but empty" from "absent".
    ASSERT_TRUE(inMemory.store.find(4007));
    EXPECT_TRUE(inMemory.store.find(4007)->empty());
    EXPECT_FALSE(inMemory.store.find(4011));

    TempFile temp("roundtrip");
    temp.write(file);
    const ResourceTrailerRead onDisk = readResourceTrailer(temp.path());
    ASSERT_EQ(onDisk.status, ResourceTrailerStatus::Found) << onDisk.reason;
    EXPECT_EQ(onDisk.programSize, kProgram.size());
    expectSameStore(onDisk.store, store);
}

TEST(ResourceTrailer, AProgramWithoutATrailerCarriesNothing) {
    // None of these has a valid footer. Each is Absent, with the whole file counted as program and
    // no resources.
    for (const Bytes& file : {Bytes{}, Bytes(5, 0), kProgram, Bytes(100, 0)}) {
        const ResourceTrailerRead r = readResourceTrailer(std::span<const uint8_t>(file));
        EXPECT_EQ(r.status, ResourceTrailerStatus::Absent);
        EXPECT_EQ(r.programSize, file.size());
        EXPECT_EQ(r.store.count(), 0u);
    }
    // The test program itself, read the way an updater reads its own file.
    EXPECT_EQ(readOwnResourceTrailer().status, ResourceTrailerStatus::Absent);
}

// Offsets of the footer fields, counted from the end of the file.
constexpr std::size_t kVersionAt = 24, kCountAt = 20, kDirectoryAt = 16, kSizeAt = 12;

// Footer fields are 32-bit little-endian values addressed from the end, so their place does not
// depend on the trailer's size.
void putFooter(Bytes& f, std::size_t fromEnd, uint32_t value) {
    storeLe32(f, f.size() - fromEnd, value);
}
uint32_t getFooter(const Bytes& f, std::size_t fromEnd) {
    return loadLe32(f, f.size() - fromEnd);
}
// Recomputes the checksum so that a mutation reaches the check behind it.
void fixCrc(Bytes& f) {
    // The size field counts the whole trailer, footer included. The checksum covers all of it
    // except its own last 4 bytes.
    const uint32_t size = getFooter(f, kSizeAt);
    const std::span<const uint8_t> trailer(f.data() + f.size() - size, size - 4);
    putFooter(f, 4, crc32Of(trailer));
}
// Directory entry `i` (sorted by ID as built), field `field` (0 id, 1 offset, 2 size).
void putEntry(Bytes& f, std::size_t i, std::size_t field, uint32_t value) {
    // The directory offset is relative to the trailer's start, and each entry holds three 32-bit
    // fields.
    const std::size_t trailerStart = f.size() - getFooter(f, kSizeAt);
    storeLe32(f, trailerStart + getFooter(f, kDirectoryAt) + i * kResourceEntrySize + field * 4,
              value);
}

TEST(ResourceTrailer, DamagedTrailersAreRefusedWhole) {
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
        ResourceTrailerStatus status;
    } cases[] = {
        {"a flipped blob byte", [](Bytes& f) { f[kProgram.size() + 10] ^= 1; },
         ResourceTrailerStatus::Corrupt},
        {"an unknown version", [](Bytes& f) { putFooter(f, kVersionAt, 2); },
         ResourceTrailerStatus::Corrupt},
        {"a trailer larger than the file",
         [](Bytes& f) { f.erase(f.begin(), f.begin() + static_cast<long>(kProgram.size()) + 1); },
         ResourceTrailerStatus::Corrupt},
        {"a size of 4 GiB", [](Bytes& f) { putFooter(f, kSizeAt, 0xFFFFFFFF); },
         ResourceTrailerStatus::Corrupt},
        {"too many resources",
         [](Bytes& f) {
             // The directory moves to offset 0 and the size grows to exactly 65 entries plus the
             // footer, so only the count breaks a rule.
             f.insert(f.begin(), 1000, 0);  // room for 65 entries inside the file
             putFooter(f, kCountAt, 65);
             putFooter(f, kDirectoryAt, 0);
             putFooter(f, kSizeAt, 65 * kResourceEntrySize + kResourceFooterSize);
         },
         ResourceTrailerStatus::Corrupt},
        {"a directory off its place",
         [](Bytes& f) { putFooter(f, kDirectoryAt, getFooter(f, kDirectoryAt) - 1); },
         ResourceTrailerStatus::Corrupt},
        {"a blob reaching into the directory",
         [](Bytes& f) {
             // 4000 starts at offset 0, so a size of 306 ends one byte past 305. fixCrc lets the
             // layout check, not the checksum, do the refusing.
             putEntry(f, 0, 2, 306);  // the directory starts at 305
             fixCrc(f);
         },
         ResourceTrailerStatus::Corrupt},
        {"an offset that wraps 32 bits",
         [](Bytes& f) {
             // Added to 4000's size of 300, this offset passes 2^32; in 32 bits, 0xFFFFFFF0 + 300
             // wraps to 284, which lies inside the trailer.
             putEntry(f, 0, 1, 0xFFFFFFF0);
             fixCrc(f);
         },
         ResourceTrailerStatus::Corrupt},
        {"a repeated ID",
         [](Bytes& f) {
             // Entry 1 held 4007, so it now repeats entry 0's ID.
             putEntry(f, 1, 0, 4000);
             fixCrc(f);
         },
         ResourceTrailerStatus::Corrupt},
        {"overlapping blobs",
         [](Bytes& f) {
             putEntry(f, 3, 1, 299);  // 4012's one byte inside 4000's 300
             fixCrc(f);
         },
         ResourceTrailerStatus::Corrupt},
    };
    // Every case starts from a fresh trailer. A refusal must carry a reason and an empty store,
    // never part of the resources.
    for (const auto& c : cases) {
        Bytes file = programWithTrailer(sampleStore());
        c.damage(file);
        const ResourceTrailerRead r = readResourceTrailer(std::span<const uint8_t>(file));
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.store.count(), 0u) << c.what;
        EXPECT_FALSE(r.reason.empty()) << c.what;
    }
}

TEST(ResourceTrailer, OnlyRegularFilesAreRead) {
    TempFile fifo("fifo");
    // A FIFO and a folder are not regular files, so both are Unreadable without their contents
    // being read.
    ASSERT_EQ(::mkfifo(fifo.path().c_str(), 0600), 0);
    EXPECT_EQ(readResourceTrailer(fifo.path()).status, ResourceTrailerStatus::Unreadable);
    TempFile folder("folder");
    std::filesystem::create_directory(folder.path());
    EXPECT_EQ(readResourceTrailer(folder.path()).status, ResourceTrailerStatus::Unreadable);
    TempFile missing("missing");
    // For a path that does not exist, the reason must name that path.
    const ResourceTrailerRead r = readResourceTrailer(missing.path());
    EXPECT_EQ(r.status, ResourceTrailerStatus::Unreadable);
    EXPECT_NE(r.reason.find(missing.path().string()), std::string::npos);
}

TEST(ResourceTrailer, BuildingRefusesMoreThanTheCap) {
    ResourceStore store;
    // Exactly kMaxResourceCount resources still build. One more makes the builder return an empty
    // trailer.
    for (uint32_t id = 0; id < kMaxResourceCount; ++id) store.set(id, {1});
    EXPECT_FALSE(buildResourceTrailer(store).empty());
    store.set(9999, {1});
    EXPECT_TRUE(buildResourceTrailer(store).empty());
}

TEST(Crc32, MatchesTheZipChecksum) {
    const std::string text = "123456789";
    // 0xCBF43926 is the well-known CRC-32 check value for "123456789". With no input, the result
    // is 0.
    EXPECT_EQ(crc32Of(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())),
              0xCBF43926u);
    EXPECT_EQ(crc32Of({}), 0u);
}

}  // namespace
}  // namespace kzisp
