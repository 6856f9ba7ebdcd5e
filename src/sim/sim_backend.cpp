#include "sim/virtual_hid_device.h"
