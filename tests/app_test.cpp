#include "x11_app.h"
