// The device pulled out during an update, in a process that keeps its backend, device
// table, command object and engine: the worker gives up at the first transfer that finds
// the device gone (after one attempt to open it again) and ends, the device stays out of the search
// while it is away, and once it is back a new update on the same objects succeeds.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/update_worker.h"
#include "fault_run.h"
#include "hid/hid_backend.h"
#include "support/engine_harness.h"

namespace kzisp::test {
namespace {

// Counts the opens and the transfers the host attempts, those that find the device gone
// included.
class TransferCounter final : public HidBackend {
  public:
    explicit TransferCounter(HidBackend& inner) : inner_(inner) {}

    std::vector<HidDeviceInfo> enumerate() override { return inner_.enumerate(); }
    HidOpenResult open(const std::string& path) override {
        ++opens;
        HidOpenResult opened = inner_.open(path);
        if (opened.handle)
            opened.handle = std::make_unique<Counted>(std::move(opened.handle), *this);
        return opened;
    }

    std::atomic<std::size_t> opens{0};
    std::atomic<std::size_t> transfers{0};

  private:
    class Counted final : public HidHandle {
      public:
        Counted(std::unique_ptr<HidHandle> inner, TransferCounter& counter)
            : inner_(std::move(inner)), counter_(counter) {}
        HidStatus setFeature(std::span<const uint8_t> report) override {
            ++counter_.transfers;
            return inner_->setFeature(report);
        }
        HidStatus getFeature(std::span<uint8_t> report) override {
            ++counter_.transfers;
            return inner_->getFeature(report);
        }

      private:
        std::unique_ptr<HidHandle> inner_;
        TransferCounter& counter_;
    };

    HidBackend& inner_;
};

const MatrixCase& caseNamed(std::string_view name) {
    for (const MatrixCase& c : kFaultCases) {
        if (c.name == name) return c;
    }
    ADD_FAILURE() << "no fault case " << name;
    return kFaultCases[0];
}

// What the chip holds after an update with nothing going wrong, and how many reports it took.
struct CleanOutcome {
    std::vector<uint8_t> flash;
    std::size_t reports = 0;
};

CleanOutcome cleanUpdate(const MatrixCase& c) {
    EngineHarness h(c.spec);
    h.job.codeSecurity = c.codeSecurity;
    EXPECT_TRUE(h.run()) << c.name;
    return {h.device->flash(), h.device->exchangeLog().size()};
}

bool runOnWorker(EngineHarness& h) {
    if (!h.prepareJob()) return false;
    std::thread worker = startUpdateThread(h.engine, h.job);
    worker.join();
    return true;
}

TEST(WorkerUnplug, GivesUpAtOnceAndTheNextUpdateSucceedsOnceTheDeviceIsBack) {
    for (const char* name :
         {"KZM30110_Rev0_WithXtalCheck", "KZM324200_SecondSet", "KZR30770_Family64",
          "KZM323100B_ImagePage", "KZM32640_CodeOptionBlock"}) {
        const MatrixCase& c = caseNamed(name);
        const CleanOutcome clean = cleanUpdate(c);
        // Early among the commands, and in the middle of the data phase.
        for (const std::size_t unplugAfter : {std::size_t{3}, clean.reports / 2}) {
            SCOPED_TRACE(std::string(name) + " unplugged after report " +
                         std::to_string(unplugAfter));
            EngineHarness h(faultedSpec(c, {"unplug@report=" + std::to_string(unplugAfter)}));
            h.job.codeSecurity = c.codeSecurity;
            TransferCounter counter(h.backend);
            h.table.setBackend(&counter);
            ASSERT_TRUE(h.prepareJob());
            counter.opens = 0;
            counter.transfers = 0;
            std::thread worker = startUpdateThread(h.engine, h.job);
            worker.join();

            EXPECT_EQ(h.host.finished(), std::vector<bool>{false});
            EXPECT_EQ(h.host.failures().size(), 1u);
            EXPECT_EQ(counter.transfers, unplugAfter + 1) << "transfers tried";
            // Opened once for the run, and once more when a report found it gone: it might
            // have come back, as a device does after the switch into its boot loader.
            EXPECT_EQ(counter.opens, 2u) << "opens";
            EXPECT_FALSE(h.findDevice()) << "an unplugged device was found";

            h.device->replug();
            ASSERT_TRUE(runOnWorker(h));
            EXPECT_EQ(h.host.finished(), (std::vector<bool>{false, true}));
            EXPECT_EQ(h.host.failures().size(), 1u) << "the second update failed";
            EXPECT_TRUE(h.device->flash() == clean.flash) << "the chip does not hold the image";
            if (c.course == Course::Family64) {
                EXPECT_EQ(h.host.broadcasts().back(), 0);
            }
            EXPECT_EQ(h.protocolErrors(), "");
        }
    }
}

}  // namespace
}  // namespace kzisp::test
