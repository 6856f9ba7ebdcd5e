#!/bin/sh
# The guest's init (busybox sh): loads the HID modules, then runs every scenario against
# the kernel's hidraw nodes with the real backend of kzisp-cli (no --simulate) and prints
# "KZISP-VM-RESULT: PASS" or "KZISP-VM-RESULT: FAIL" on the console before powering off.
# Lines starting "KZISP-VM: " are the results and figures the host prints.
/bin/busybox --install -s /bin
echo  # the firmware's last console line has no end
export PATH=/bin:/opt/kzisp/bin
mount -t devtmpfs dev /dev
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t tmpfs tmp /tmp
data=/opt/kzisp/data
failures=0

say() { echo "KZISP-VM: $*"; }
failed() {
    say "FAIL: $*"
    failures=$((failures + 1))
}
finish() {
    if [ "$failures" -eq 0 ]; then echo "KZISP-VM-RESULT: PASS"; else echo "KZISP-VM-RESULT: FAIL"; fi
    sync
    poweroff -f
}
# Milliseconds since boot, for wall times (uptime has 10 ms steps).
now_ms() { awk '{ printf "%d", $1 * 1000 }' /proc/uptime; }

for m in $(cat /lib/modules/order); do
    insmod "/lib/modules/$m.ko" || { failed "insmod $m"; finish; }
done
say "modules loaded: $(cat /lib/modules/order)"

# Waits up to 10 s for the node to appear (or, with "gone", to disappear).
wait_node() {
    n=0
    while [ $n -lt 200 ]; do
        if [ "${2:-}" = gone ]; then [ -e "$1" ] || return 0; else [ -e "$1" ] && return 0; fi
        usleep 50000
        n=$((n + 1))
    done
    return 1
}

# start_bridge LOG SPEC [ARGS...]: a bridge in the background, its hidraw node present.
start_bridge() {
    blog=$1
    shift
    kzisp-uhid-bridge "$@" >"$blog" 2>&1 &
    bridge_pid=$!
    wait_node /dev/hidraw0 || { failed "no /dev/hidraw0 for bridge $*"; cat "$blog"; return 1; }
}
stop_bridge() {
    kill "$bridge_pid" 2>/dev/null
    wait "$bridge_pid"
    cat "$blog"
    wait_node /dev/hidraw0 gone || failed "/dev/hidraw0 stayed after the bridge ended"
}

# flash CHIP FILE LOG: an update through the real backend; its exit code (143 when it
# hung and was ended after a minute).
flash() {
    timeout 60 kzisp-cli flash --chip "$1" --file "$data/$2" >"$3" 2>&1
    code=$?
    cat "$3"
    return $code
}

# a) The device list shows the bridge's device, and the search finds it.
scenario_devices() {
    start_bridge /tmp/a.log KZM30220 || return
    kzisp-cli devices >/tmp/devices.out 2>&1
    cat /tmp/devices.out
    grep -qi "5E1B" /tmp/devices.out && grep -qi "4537" /tmp/devices.out ||
        failed "kzisp-cli devices does not list 5E1B:4537"
    kzisp-cli devices --vid 5E1B --pid 4537 >/tmp/search.out 2>&1 ||
        failed "the device search for 5E1B:4537 found nothing"
    cat /tmp/search.out
    stop_bridge
    say "devices: listed"
}

# b), c) A whole update; the chip's memory must be what the in-process simulated chip holds
# after the same update, and hold the image's bytes over the programmed area. The figures
# put the update's wall time beside the waits the protocol prescribes for it.
scenario_flash() {
    chip=$1 file=$2 area=$3
    start_bridge "/tmp/$chip.bridge" "$chip" --dump "/tmp/$chip.dump" || return
    flash "$chip" "$file" "/tmp/$chip.out"
    code=$?
    stop_bridge
    [ $code -eq 0 ] || { failed "$chip: kzisp-cli flash exited $code"; return; }
    grep -q "^Updated $chip " "/tmp/$chip.out" || failed "$chip: no 'Updated $chip' line"
    cmp "/tmp/$chip.dump" "$data/$chip.expected" ||
        failed "$chip: the memory differs from the in-process simulated update's"
    cmp -n "$area" "/tmp/$chip.dump" "$data/$chip.image" ||
        failed "$chip: the memory differs from the image"
    reports=$(sed -n 's/.* \([0-9]*\) reports,.*/\1/p' "/tmp/$chip.bridge")
    say "$chip: $(grep "^Updated" "/tmp/$chip.out") $reports reports;" \
        "the protocol's waits: $(cat "$data/$chip.waits") ms"
}

# d) The device goes away mid-update: a prompt failure, then a new device updates fine.
scenario_unplug() {
    start_bridge /tmp/d.bridge KZM30220 --unplug-after 120 || return
    flash KZM30220 kzm30220.qfw /tmp/d.out
    code=$?
    done_ms=$(now_ms)
    wait "$bridge_pid"
    cat /tmp/d.bridge
    unplug_ms=$(awk -F'[][]' '/unplugged after 120 reports/ { printf "%d", $2 * 1000 }' /tmp/d.bridge)
    [ -n "$unplug_ms" ] || { failed "unplug: the bridge did not unplug"; return; }
    [ $code -ne 0 ] || failed "unplug: kzisp-cli flash reported success"
    [ $code -eq 4 ] || failed "unplug: exit $code, not 4 (the update failed)"
    # Within one report's open and the process exit, with room for emulation.
    [ $((done_ms - unplug_ms)) -lt 1000 ] ||
        failed "unplug: the failure came $((done_ms - unplug_ms)) ms after the unplug"
    say "unplug: flash exited $code $((done_ms - unplug_ms)) ms after the unplug: $(tail -1 /tmp/d.out)"
    wait_node /dev/hidraw0 gone || failed "unplug: /dev/hidraw0 stayed"
    scenario_flash KZM30220 kzm30220.qfw 16384
}

# e) libudev sees the hidraw node come and go (kernel events: no udev daemon here).
scenario_hotplug() {
    kzisp-uevent-watch 2 20 >/tmp/e.watch 2>&1 &
    watch_pid=$!
    n=0
    while ! grep -q ready /tmp/e.watch 2>/dev/null && [ $n -lt 100 ]; do usleep 50000; n=$((n + 1)); done
    start_bridge /tmp/e.bridge KZM30220 || return
    stop_bridge
    wait "$watch_pid" || failed "hotplug: the monitor saw fewer than 2 events"
    cat /tmp/e.watch
    grep -q "^add /dev/hidraw0" /tmp/e.watch || failed "hotplug: no add event"
    grep -q "^remove /dev/hidraw0" /tmp/e.watch || failed "hotplug: no remove event"
    say "hotplug: $(grep -v ready /tmp/e.watch | tr '\n' ';')"
}

# Figures: one feature-report round trip through hidraw, for both report sizes.
measure_round_trips() {
    for chip in KZM30220 KZM32640; do
        start_bridge "/tmp/rt.$chip" "$chip" || return
        out=$(kzisp-hidraw-roundtrip /dev/hidraw0 1000) || failed "round trips on $chip"
        say "$chip: $out"
        stop_bridge >/dev/null
    done
}

# f) A failed update leaves the chip in its boot loader; once the host has let go, the
# device shows the boot loader's IDs, the search finds it by them and an update succeeds.
scenario_left_in_boot_loader() {
    start_bridge /tmp/f.bridge KZM30220 --reidentify-after 1000 --dump /tmp/f.dump || return
    kzisp-cli flash --chip KZM30220 --file "$data/kzm30220.qfw" --password 11111111 \
        >/tmp/f1.out 2>&1 && failed "boot loader: a wrong password updated the chip"
    cat /tmp/f1.out
    n=0
    while ! grep -q "created 5E1B:7300" /tmp/f.bridge && [ $n -lt 100 ]; do
        usleep 50000
        n=$((n + 1))
    done
    wait_node /dev/hidraw0 || failed "boot loader: no node after re-identification"
    kzisp-cli devices >/tmp/f.devices 2>&1
    cat /tmp/f.devices
    grep -q "5E1B:7300" /tmp/f.devices || failed "boot loader: 5E1B:7300 not listed"
    flash KZM30220 kzm30220.qfw /tmp/f2.out || failed "boot loader: the update failed"
    stop_bridge
    cmp /tmp/f.dump "$data/KZM30220.expected" || failed "boot loader: wrong memory"
    say "boot loader: $(tail -1 /tmp/f2.out)"
}

# g) Three chips on three nodes, programmed at once by flash --all: every one updated, its
# memory what a lone update leaves, and the whole taking about as long as one update.
scenario_flash_all() {
    pids=""
    for i in 0 1 2; do
        kzisp-uhid-bridge KZM30220 --phys "fixture-socket-$i" --dump "/tmp/all$i.dump" \
            >"/tmp/all$i.bridge" 2>&1 &
        pids="$pids $!"
        wait_node "/dev/hidraw$i" || { failed "flash --all: no /dev/hidraw$i"; kill $pids; return; }
    done
    start_ms=$(now_ms)
    timeout 120 kzisp-cli flash --all --chip KZM30220 --file "$data/kzm30220.qfw" \
        >/tmp/all.out 2>&1
    code=$?
    took=$(($(now_ms) - start_ms))
    kill $pids 2>/dev/null
    wait $pids
    cat /tmp/all.out
    [ $code -eq 0 ] || failed "flash --all exited $code"
    updated=$(grep -c "Updated KZM30220" /tmp/all.out)
    [ "$updated" -eq 3 ] || failed "flash --all: $updated of 3 devices updated"
    for i in 0 1 2; do
        cmp "/tmp/all$i.dump" "$data/KZM30220.expected" || failed "flash --all: device $i memory"
    done
    say "flash --all: 3 devices in $took ms; the protocol's waits for one: $(cat "$data/KZM30220.waits") ms"
}

# h) A station: two boards plugged in when it starts, a third while they are being updated;
# all three stay plugged in until it ends, and each is updated exactly once.
scenario_station() {
    kzisp-cli station --chip KZM30220 --file "$data/kzm30220.qfw" --duration 20 \
        >/tmp/station.out 2>&1 &
    station_pid=$!
    pids=""
    for i in 0 1; do
        kzisp-uhid-bridge KZM30220 --phys "station-socket-$i" --dump "/tmp/station$i.dump" \
            >"/tmp/station$i.bridge" 2>&1 &
        pids="$pids $!"
    done
    sleep 3
    grep -q "erase" /tmp/station.out || failed "station: no update under way after 3 s"
    kzisp-uhid-bridge KZM30220 --phys "station-socket-2" --dump /tmp/station2.dump \
        >/tmp/station2.bridge 2>&1 &
    pids="$pids $!"
    # The station ends 20 s after its start, once the running updates have finished.
    timeout 120 sh -c "while kill -0 $station_pid 2>/dev/null; do usleep 200000; done"
    wait "$station_pid"
    code=$?
    kill $pids 2>/dev/null
    wait $pids
    cat /tmp/station.out
    [ $code -eq 0 ] || failed "station exited $code"
    grep -q "^Station: 3 updated, 0 failed, 0 abandoned" /tmp/station.out ||
        failed "station: not 3 updated once each"
    grep -q "station-socket-2: arrived at .* [12] other update(s) running" /tmp/station.out ||
        failed "station: the third board did not arrive while the others were updated"
    for i in 0 1 2; do
        cmp "/tmp/station$i.dump" "$data/KZM30220.expected" || failed "station: device $i memory"
    done
    say "station: $(grep "^Station: [0-9]" /tmp/station.out)"
}

scenario_devices
scenario_hotplug
scenario_left_in_boot_loader
measure_round_trips
scenario_flash KZM30220 kzm30220.qfw 16384
scenario_flash KZM32640 kzm32640.bin 12288
scenario_unplug
scenario_flash_all
scenario_station
finish
