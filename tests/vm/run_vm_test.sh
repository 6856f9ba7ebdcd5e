#!/bin/bash
# Proves the real kernel HID path without hardware: boots Debian's kernel in QEMU with a
# busybox initramfs that holds kzisp-cli, the uhid bridge and their libraries, and runs
# guest_init.sh there (device list, two updates, an unplug mid-update, hotplug events,
# timings, three boards at once by flash --all, a station with a board arriving) against the
# kernel's hidraw nodes.
#
# Usage: run_vm_test.sh --work DIR --cli KZISP_CLI --bridge BRIDGE --roundtrip ROUNDTRIP
#                       --watch WATCH --waits MANDATED_WAITS --examples EXAMPLES_FOLDER
#
# The kernel package is fetched once with `apt-get download`, and its kernel image and HID
# modules unpacked into DIR/kernel; nothing is installed on this machine.
# Exit 0 when the guest reports success; 77 (skipped) only when QEMU, busybox, cpio or the
# kernel package cannot be had; 1 for everything else once they are at hand: a step here
# that fails, a kernel package without what the guest needs, QEMU failing to run, a guest
# that reports failure or never reports (its log is printed). KZISP_QEMU names another QEMU
# binary.
set -u

skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*"
    exit 1
}

while (($#)); do
    case $1 in
        --work) work=$2 ;;
        --cli) cli=$2 ;;
        --bridge) bridge=$2 ;;
        --roundtrip) roundtrip=$2 ;;
        --watch) watch=$2 ;;
        --waits) waits=$2 ;;
        --examples) examples=$2 ;;
        *) fail "unknown argument $1" ;;
    esac
    shift 2
done
for v in work cli bridge roundtrip watch waits examples; do
    [ -n "${!v:-}" ] || fail "--$v is missing"
done
here=$(cd "$(dirname "$0")" && pwd)

# KZISP_QEMU picks another QEMU binary.
qemu=${KZISP_QEMU:-$(command -v qemu-system-x86_64)}
[ -n "$qemu" ] && [ -x "$qemu" ] ||
    skip "qemu-system-x86_64 is not installed (package qemu-system-x86)"
busybox=$(command -v busybox) || skip "busybox is not installed (package busybox-static)"
command -v cpio >/dev/null || skip "cpio is not installed"
command -v ldd >/dev/null || skip "ldd is not available"
if ldd "$busybox" >/dev/null 2>&1; then
    skip "$busybox is not statically linked (package busybox-static)"
fi
[ "$(uname -m)" = x86_64 ] || skip "the guest kernel is for x86_64, this machine is $(uname -m)"

mkdir -p "$work" || fail "cannot create $work"

# --- The kernel: vmlinuz and the HID modules of the package linux-image-amd64 depends on.
# fetch_kernel prints the package name, or why it has none: returns 1 when the package
# cannot be had (no apt, offline), 2 when it came but does not unpack as expected.
kernel_dir=$work/kernel
fetch_kernel() {
    command -v apt-get >/dev/null && command -v dpkg-deb >/dev/null ||
        { echo "apt-get and dpkg-deb are needed to fetch the kernel"; return 1; }
    local package
    package=$(apt-cache depends linux-image-amd64 2>/dev/null |
        awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
    [ -n "$package" ] || { echo "apt-cache knows no linux-image-amd64"; return 1; }
    [ -f "$kernel_dir/$package/ready" ] && { echo "$package"; return 0; }
    local scratch=$work/kernel-download
    rm -rf "$scratch" && mkdir -p "$scratch/root"
    # apt-get download writes into the current folder; as root it warns that the _apt
    # user cannot write there, which does not matter.
    (cd "$scratch" && apt-get download -q "$package" >download.log 2>&1) ||
        { echo "apt-get download $package failed: $(tail -1 "$scratch/download.log")"; return 1; }
    # Only the kernel image and the HID modules: the whole tree is some 400 MB.
    dpkg-deb --fsys-tarfile "$scratch"/*.deb |
        tar -x -C "$scratch/root" --wildcards '*/vmlinuz-*' '*/kernel/drivers/hid/*' ||
        { echo "cannot unpack $package"; return 2; }
    local target=$kernel_dir/$package
    rm -rf "$target" && mkdir -p "$target/modules"
    find "$scratch/root" -name 'vmlinuz-*' -exec cp {} "$target/vmlinuz" \;
    [ -f "$target/vmlinuz" ] || { echo "no vmlinuz in $package"; return 2; }
    find "$scratch/root" -path '*/kernel/drivers/hid/*' -name '*.ko*' -exec cp {} "$target/modules/" \;
    rm -rf "$scratch"
    touch "$target/ready"
    echo "$package"
}
package=$(fetch_kernel)
fetched=$?
[ "$fetched" -eq 2 ] && fail "$package"
if [ "$fetched" -ne 0 ]; then
    # Offline: a kernel fetched before still serves.
    cached=$(ls -d "$kernel_dir"/*/ready 2>/dev/null | head -1)
    [ -n "$cached" ] || skip "no kernel: $package"
    package=$(basename "$(dirname "$cached")")
fi
kernel=$kernel_dir/$package
echo "kernel: $package"

# The modules that give a hidraw node for a uhid device, each after those it needs (read
# from the module's own "depends=" field: the package ships no modules.dep).
module_file() {
    local f
    for f in "$kernel/modules/$1.ko" "$kernel/modules/$1.ko.xz" "$kernel/modules/$1.ko.zst"; do
        [ -f "$f" ] && { echo "$f"; return 0; }
    done
    return 1
}
module_depends() {
    local f=$1
    case $f in
        *.xz) xz -dc "$f" ;;
        *.zst) zstd -dc "$f" ;;
        *) cat "$f" ;;
    esac | tr '\0' '\n' | sed -n 's/^depends=//p' | tr ',' ' '
}
load_order=()
add_module() {
    local name=$1 dep f loaded
    for loaded in "${load_order[@]}"; do [ "$loaded" = "$name" ] && return 0; done
    f=$(module_file "$name") || fail "the kernel package has no $name module"
    for dep in $(module_depends "$f"); do add_module "${dep//_/-}"; done
    load_order+=("$name")
}
for m in hid uhid hid-generic; do add_module "$m"; done
echo "modules: ${load_order[*]}"

# --- The initramfs.
root=$work/initramfs
rm -rf "$root" && mkdir -p "$root"/{bin,sbin,dev,proc,sys,tmp,opt/kzisp/bin,opt/kzisp/data,lib/modules} ||
    fail "cannot create $root"
cp "$busybox" "$root/bin/busybox" && ln -s busybox "$root/bin/sh" || fail "cannot copy $busybox"
for m in "${load_order[@]}"; do
    f=$(module_file "$m")
    case $f in
        *.xz) xz -dc "$f" >"$root/lib/modules/$m.ko" ;;
        *.zst) zstd -dc "$f" >"$root/lib/modules/$m.ko" ;;
        *) cp "$f" "$root/lib/modules/$m.ko" ;;
    esac || fail "cannot unpack $f"
done
echo "${load_order[*]}" >"$root/lib/modules/order" || fail "cannot write the module order"

copy_program() {
    local program=$1 lib
    if command -v objcopy >/dev/null; then
        objcopy --strip-debug "$program" "$root/opt/kzisp/bin/$(basename "$program")"
    else
        cp "$program" "$root/opt/kzisp/bin/"
    fi || fail "cannot copy $program"
    for lib in $(ldd "$program" | awk '/=>/ { print $3 } /^\t\// { print $1 }'); do
        [ -f "$lib" ] || continue
        mkdir -p "$root$(dirname "$lib")"
        [ -f "$root$lib" ] || cp -L "$lib" "$root$lib" || fail "cannot copy $lib"
    done
}
for p in "$cli" "$bridge" "$roundtrip" "$watch"; do copy_program "$p"; done
cp "$here/guest_init.sh" "$root/init" && chmod 755 "$root/init" || fail "cannot copy guest_init.sh"

# The data: the example firmware, what the same updates leave in the in-process simulated
# chip (virtual time, so this takes a moment; the guest's chip must end the same) and the
# waits the protocol prescribes for them.
data=$root/opt/kzisp/data
while read -r chip file; do
    cp "$examples/$file" "$data/" || fail "no example $file"
    "$cli" flash --chip "$chip" --file "$examples/$file" \
        --simulate "$chip:fast,dump=$data/$chip.expected" >/dev/null 2>&1 ||
        fail "the simulated update of $chip failed on this machine"
    "$cli" image --chip "$chip" --file "$examples/$file" --out "$data/$chip.image" >/dev/null ||
        fail "kzisp-cli image failed for $chip"
    "$waits" "$chip" "$examples/$file" >"$data/$chip.waits" ||
        fail "kzisp-mandated-waits failed for $chip"
done <<'EOF'
KZM30220 kzm30220.qfw
KZM32640 kzm32640.bin
EOF

initrd=$work/initrd.gz
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$initrd" || fail "cannot pack the initramfs"

# --- The guest. KVM hangs this kernel on these machines; TCG with one CPU is quick enough.
# QEMU exits 0 whatever the guest found, so the verdict is the marker line on the console.
log=$work/guest.log
start=$(date +%s)
timeout --kill-after=10 300 "$qemu" -accel tcg -smp 1 -m 512M -nographic -no-reboot \
    -kernel "$kernel/vmlinuz" -initrd "$initrd" \
    -append "console=ttyS0 panic=-1 quiet loglevel=4" </dev/null >"$log" 2>&1
code=$?
elapsed=$(($(date +%s) - start))
# The console carries the firmware's terminal resets and carriage returns; keep what a
# terminal would show.
sed -e 's/\x1bc//g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r$//' -e 's/.*\r//' "$log" >"$log.txt"
if grep -q '^KZISP-VM-RESULT: PASS' "$log.txt"; then
    sed -n '/^KZISP-VM: /p' "$log.txt"
    echo "guest passed in ${elapsed} s (log: $log.txt)"
    exit 0
fi
cat "$log.txt"
if [ "$code" -ne 0 ] && [ "$code" -ne 124 ] && [ "$code" -ne 137 ] &&
    ! grep -q '^KZISP-VM: ' "$log.txt"; then
    fail "QEMU could not run the guest (exit $code)"
fi
if [ "$code" -eq 124 ] || [ "$code" -eq 137 ]; then
    fail "the guest did not finish within 300 s"
fi
fail "the guest reported failure (QEMU exit $code, ${elapsed} s)"
