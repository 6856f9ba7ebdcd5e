// FNV-1a, 64 bits: a small, well-known hash that comes out the same everywhere, for
// fingerprints of test output kept in committed files. Not for anything adversarial.
#pragma once

#include <cstdint>
#include <string_view>

namespace kzisp::test {

class Fnv1a64 {
  public:
    static constexpr uint64_t kOffsetBasis = 0xCBF29CE484222325ull;
    static constexpr uint64_t kPrime = 0x00000100000001B3ull;

    void add(std::string_view text) {
        for (const char c : text) {
            hash_ ^= static_cast<uint8_t>(c);
            hash_ *= kPrime;
        }
    }
    uint64_t value() const { return hash_; }

  private:
    uint64_t hash_ = kOffsetBasis;
};

}  // namespace kzisp::test
