#pragma once

#include <string_view>

namespace kzisp {

// Where library code hands a message meant for the user; the window shows a box,
// the command line prints it.
class MessageSink {
  public:
    virtual ~MessageSink() = default;
    virtual void showMessage(std::string_view text, std::string_view caption) = 0;
};

}  // namespace kzisp
