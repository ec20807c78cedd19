// The program's start: initialise, title, main window, message loop. Always gives 0.
#pragma once

int RunProgram();
