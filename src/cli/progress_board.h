// Progress of several updates at once on standard error: on a terminal one line per
// device, redrawn in place; otherwise one line per device and stage, and one per message.
#pragma once

#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kzisp::cli {

// Where a TerminalHost sends one device's progress instead of drawing its own bar.
class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    virtual void progress(int position, std::string_view stage) = 0;
    virtual void message(std::string_view text) = 0;
};

class ProgressBoard {
  public:
    // `live`: standard error is a terminal. Draws the devices' first lines at once.
    ProgressBoard(std::ostream& err, bool live, std::vector<std::string> deviceIds);

    // A device that joins later (station): its line comes after the others; its index.
    std::size_t addDevice(std::string id);

    void progress(std::size_t device, int position, std::string_view stage);
    void message(std::size_t device, std::string_view text);
    // The device's last word (its outcome), which stays on its line.
    void finish(std::size_t device, std::string_view text);
    // Text of no device's (ending in a newline), written between the devices' lines while
    // their updates run.
    void note(std::string_view text);

  private:
    struct Line {
        std::string id;
        int position = 0;
        std::string stage;
    };

    void redraw(std::size_t device, std::string_view text);
    // The device's identifier padded to the widest one.
    std::string paddedId(const Line& line) const;

    std::ostream& err_;
    const bool live_;
    std::mutex mutex_;
    std::vector<Line> lines_;
    std::size_t idWidth_ = 0;
};

// The sink of one device on the board.
class BoardSink final : public ProgressSink {
  public:
    BoardSink(ProgressBoard& board, std::size_t device) : board_(board), device_(device) {}
    void progress(int position, std::string_view stage) override {
        board_.progress(device_, position, stage);
    }
    void message(std::string_view text) override { board_.message(device_, text); }

  private:
    ProgressBoard& board_;
    std::size_t device_;
};

}  // namespace kzisp::cli
