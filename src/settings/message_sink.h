#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kzisp {

// Where library code hands a message meant for the user; the window shows a box,
// the command line prints it.
class MessageSink {
  public:
    virtual ~MessageSink() = default;
    virtual void showMessage(std::string_view text, std::string_view caption) = 0;
};

struct UserMessage {
    std::string text;
    std::string caption;
    bool operator==(const UserMessage&) const = default;
};

// Keeps the messages in the order they came, for the front end to show its own way once
// the library call has returned.
class MessageList final : public MessageSink {
  public:
    void showMessage(std::string_view text, std::string_view caption) override {
        messages.push_back({std::string(text), std::string(caption)});
    }
    std::vector<UserMessage> messages;
};

// A message as one line of text: "caption: text", or the text alone without a caption.
inline std::string messageLine(const UserMessage& message) {
    return (message.caption.empty() ? std::string() : message.caption + ": ") + message.text;
}

}  // namespace kzisp
