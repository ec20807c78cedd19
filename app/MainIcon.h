// The program's picture resource "MAINICON".
#pragma once

#include "IconImage.h"

const TIconImage& MainIcon();
