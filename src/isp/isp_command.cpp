#include "isp/isp_command.h"
