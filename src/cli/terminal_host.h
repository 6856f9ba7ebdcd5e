// The job host of kzisp-cli: progress and stage on standard error (a live bar on a
// terminal, redrawn only when it changes; otherwise a line naming each stage the update
// enters and one per 10 % of it), the worker's message boxes as text, and the X'tal
// question asked at the terminal or answered by --yes / --no.
#pragma once

#include <istream>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/progress_board.h"
#include "engine/job_host.h"

namespace kzisp::cli {

struct TerminalHostOptions {
    bool liveBar = false;           // standard error is a terminal
    bool canAsk = false;            // standard input is a terminal
    std::optional<bool> answerYes;  // --yes / --no
    bool quiet = false;             // --json: no progress at all
    // Several devices at once: progress and messages go here, and nothing is asked.
    ProgressSink* sink = nullptr;
};

class TerminalHost final : public JobHost {
  public:
    TerminalHost(std::ostream& err, std::istream& in, TerminalHostOptions options)
        : err_(err), in_(in), options_(options) {}

    void setProgress(int position) override;
    void setStage(UpdateStage stage) override;
    void stageReached(RunStage stage) override;
    MessageBoxAnswer messageBox(std::string_view text, std::string_view caption,
                                MessageBoxButtons buttons) override;
    void broadcastStatus(Family64Status status) override;
    void stepFailed(const FailureDetail& detail) override;
    void jobFinished(bool success) override;

    // A line of the command's own (text ending in a newline), from any thread: it goes
    // below the progress bar, which the next progress draws again.
    void note(std::string_view text);

    std::optional<FailureDetail> failure() const;
    std::vector<int> statusCodes() const;
    std::optional<bool> result() const;

  private:
    void drawBar();
    void endBarLine();
    MessageBoxAnswer ask(std::string_view text);
    MessageBoxAnswer answerOnBoard(std::string_view text, std::string_view caption,
                                   MessageBoxButtons buttons);
    MessageBoxAnswer answerWithoutAsking() const;

    std::ostream& err_;
    std::istream& in_;
    const TerminalHostOptions options_;
    mutable std::mutex mutex_;
    int position_ = 0;
    int lastPrinted_ = 0;  // the last percentage printed in this stage
    std::string stage_;
    bool barShown_ = false;
    int drawnPosition_ = -1;  // what the bar on screen shows
    std::string drawnStage_;
    std::optional<FailureDetail> failure_;
    std::vector<int> statusCodes_;
    std::optional<bool> result_;
};

}  // namespace kzisp::cli
