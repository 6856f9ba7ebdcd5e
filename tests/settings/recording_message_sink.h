// Test helpers for the settings code: a message sink that keeps what it was shown, and a
// scratch folder removed after each test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "settings/message_sink.h"
#include "support/scratch_folder.h"

namespace kzisp::test {

struct ShownMessage {
    std::string text;
    std::string caption;
    bool operator==(const ShownMessage&) const = default;
};

inline void PrintTo(const ShownMessage& message, std::ostream* out) {
    *out << '"' << message.text << "\" / \"" << message.caption << '"';
}

class RecordingMessageSink : public MessageSink {
  public:
    void showMessage(std::string_view text, std::string_view caption) override {
        shown.push_back({std::string(text), std::string(caption)});
    }
    std::vector<ShownMessage> shown;
};

}  // namespace kzisp::test
