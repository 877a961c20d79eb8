// SPDX-License-Identifier: BSD-2-Clause
// PlaneView is public (QZ_Pixel.h) because the bitmap scalers take it too.
#pragma once

#include "QZ_Pixel.h"
