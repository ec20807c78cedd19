// The program's picture resource "MAINICON".
#pragma once

#include "IconImage.h"

const TIconImage& MainIcon();

// Makes the picture the resource "MAINICON" that the application and the tray icon look up.
void RegisterMainIcon();
