#include "Win32LayerFixture.h"
