#include "installer/user_interface.h"
