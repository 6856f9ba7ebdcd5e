// A HidBackend that plays the kernel's part between the device search and a UhidBridge:
// it turns feature reports into the bridge's uhid records and the bridge's replies back
// into results, with the kernel's framing (the report number byte leads both ways, a read
// gets at most the bytes the host asked for). The device appears as "/dev/hidraw0" while
// the bridge has it created. For tests of the bridge without a kernel.
#pragma once

#include <memory>
#include <string>

#include "hid/hid_backend.h"
#include "uhid_bridge.h"

namespace kzisp::vm {

class UhidLoopbackBackend final : public HidBackend {
  public:
    explicit UhidLoopbackBackend(UhidBridge& bridge);

    std::vector<HidDeviceInfo> enumerate() override;
    HidOpenResult open(const std::string& path) override;

    // The host has left the device alone long enough: the bridge may re-identify it.
    void settle();
    bool present() const { return present_; }

    // For the handles.
    void hostOpened();
    void hostClosed();
    std::vector<UhidEvent> exchange(const UhidEvent& request);
    const UhidCreated& created() const { return created_; }

  private:
    void deliver(const std::vector<UhidEvent>& events);

    UhidBridge& bridge_;
    UhidCreated created_;
    bool present_ = false;
    int opens_ = 0;
};

}  // namespace kzisp::vm
