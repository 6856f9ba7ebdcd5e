// Where things lie in the last flash page of the KZM30880D that the code-option rewrite
// programs (CodeOptionPageTemplate, declared with the engine state that holds its copy).
// Offsets are bytes from the start of the page (image byte 0x1E00, word 0x0F00).
#pragma once

#include <cstddef>

#include "engine/engine_state.h"

namespace kzisp {

struct PageTemplateRegion {
    std::size_t offset;
    std::size_t length;
};

// Jump and return words of the page's own routines, then erased words.
inline constexpr PageTemplateRegion kPageCodeRegion{0x000, 0x100};
inline constexpr PageTemplateRegion kPageDeviceDescriptor{0x100, 18};
// Configuration, interface, HID class and endpoint descriptors, back to back.
inline constexpr PageTemplateRegion kPageConfigDescriptor{0x120, 34};
inline constexpr PageTemplateRegion kPageReportDescriptor{0x150, 21};
// String descriptors 0 (languages), 1 (manufacturer) and 2 (product), back to back.
inline constexpr PageTemplateRegion kPageStringDescriptors{0x170, 0x38};
// The last 16 bytes: bytes 0x1F0..0x1F7 of the code-option page tail and the code option
// words; every rewrite replaces them, so the template keeps them erased.
inline constexpr PageTemplateRegion kPageCodeOptionTail{0x1F0, 16};

}  // namespace kzisp
