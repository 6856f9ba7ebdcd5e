// What the engine keeps between runs: the version scratch of the device check, the
// 64-byte family's security group, security word and late-security flag, and the page
// template of the code-option page rewrite, whose last 16 bytes each rewrite replaces.
// One instance per owner window (or per parallel CLI run), not a global.
#pragma once

#include <array>
#include <cstdint>

namespace kzisp {

inline constexpr std::size_t kPageTemplateSize = 512;

// The fixed last-page content the template page rewrite (KZM30880D) programs.
const std::array<uint8_t, kPageTemplateSize>& codeOptionPageTemplate();

struct EngineState {
    std::array<uint8_t, 4> deviceVersion{};  // family byte, chip byte, byte 2, revision
    std::array<uint8_t, 4> imageVersion{};
    // The 64-byte family: the chip's security group (its state in bytes 2 and 3), the word
    // the run writes there, and whether a chip secured only once still takes it.
    std::array<uint8_t, 4> securityGroup{};
    uint16_t securityWord = 0;
    bool lateSecurity = false;
    std::array<uint8_t, kPageTemplateSize> pageTemplate = codeOptionPageTemplate();
};

}  // namespace kzisp
