// The program's start: initialise, title, main window, message loop. Always gives 0.
#pragma once

int RunProgram();

// Hands the platform what the program brings along: its picture (MAINICON) and the layout classes
// of its own components. RunProgram does this first; code that builds the window without it calls
// it itself. Doing it again changes nothing.
void RegisterProgram();
